"""Orchard: a hill village in the warm evening. A lower field of fruit trees and hedges
with a pond, a terrace three metres up behind a stone retaining wall (a cart road, a
stone ramp and a ladder lead up), and on it timber houses with upper rooms, a barn with a
hayloft and a chapel whose bell tower is climbed by a ladder. Humans hold the tower and
the houses' upper rooms; zombies come up the ramps and the ladder at once."""

from buildings import building

LOOK = {
    "sky": [0.93, 0.74, 0.52, 1],
    "sunDirection": [0.6, 0.45, -0.55],
    "ambient": 0.35,
    "fogStart": 35, "fogRange": 130,
    "surfaceTags": ["Concrete", "Metal", "Wood", "Dirt", "Grass", "Destructible"],
    "surfaceColors": [[0.66, 0.62, 0.55, 1], [0.45, 0.45, 0.48, 1], [0.52, 0.33, 0.18, 1],
                      [0.55, 0.42, 0.27, 1], [0.38, 0.6, 0.24, 1], [0.75, 0.55, 0.2, 1]],
}

TERRACE = 3.0


def build(b):
    b.look = LOOK
    b.camera = ([0, 40, -72], [36, 0, 0])
    # The lower field with the pond cut out, and the terrace behind its wall at z = 2.
    pond = (8, -30, 22, -18)
    b.slab("Field", -46, -41, pond[0], 2, 0, "Grass", thickness=4)
    b.slab("Field", pond[2], -41, 46, 2, 0, "Grass", thickness=4)
    b.slab("Field", pond[0], -41, pond[2], pond[1], 0, "Grass", thickness=4)
    b.slab("Field", pond[0], pond[3], pond[2], 2, 0, "Grass", thickness=4)
    b.pool("Pond", *pond, floor=-3.5, surface=-1, tag="Dirt")
    b.ramp("PondBank", 15, -18.5, 15, -26, 3, 0, -3.5, "Dirt")
    b.ladder("PondLadder", 11, pond[1], "z+", -3.5, 0)
    b.slab("Terrace", -46, 2, 46, 41, TERRACE, "Grass", thickness=TERRACE + 4)
    for a, c in (((-46, -41), (46, -41)), ((-46, 41), (46, 41)),
                 ((-46, -41), (-46, 41)), ((46, -41), (46, 41))):
        b.wall("Boundary", a, c, 0, 7, "Concrete", thickness=1)
    # Three ways up the terrace wall: the cart road, a stone ramp and a ladder.
    b.ramp("CartRoad", -2, -6, -2, 2, 5, 0, TERRACE, "Dirt")
    b.ramp("StoneRamp", -30, -5, -30, 2, 3.5, 0, TERRACE, "Concrete")
    b.ladder("TerraceLadder", 28, 2, "z-", 0, TERRACE)
    b.box("WallCap", [-46, TERRACE, 1.7], [-33, TERRACE + 0.8, 2.2], "Concrete")
    b.box("WallCap", [8, TERRACE, 1.7], [24, TERRACE + 0.8, 2.2], "Concrete")

    # The orchard: rows of trunks, hedges to crouch behind, a shed to hide in.
    for row, z in enumerate((-36, -29, -22, -15, -8)):
        for col in range(7):
            x = -42 + col * 6 + (3 if row % 2 else 0)
            if x > 4:
                continue
            b.box("Tree", [x - 0.3, 0, z - 0.3], [x + 0.3, 3.2, z + 0.3], "Wood")
    for x, z, sx, sz in ((30, -36, 10, 1), (36, -12, 1, 10), (26, -4, 8, 1), (-20, -3, 10, 1),
                         (4, -36, 1, 8)):
        b.cover(x, z, sx, sz, 1.3, "Grass", base="Hedge")
    building(b, "ToolShed", 34, -32, 40, -26, 1, 2.8, "Wood", "Wood",
             doors={(0, "W"): [(2, 3.2)]}, windows={(0, "N"): [(2, 4, 1, 2)]})
    for x, z in ((40, -4), (28, -20), (-44, -12)):
        b.cover(x, z, 2, 2, 1.6, "Dirt", base="Haystack")
    b.cover(-10, -24, 14, 3, 0.05, "Dirt", base="Track")

    # The houses on the terrace: two storeys, a stair inside, windows to shoot from.
    y = TERRACE
    for i, (hx, hz) in enumerate(((-40, 8), (-24, 8), (30, 8))):
        _raised(b, lambda: building(
            b, f"House{i + 1}", hx, hz, hx + 10, hz + 9, 2, 3.2, "Wood", "Wood",
            doors={(0, "S"): [(4, 5.5)], (0, "N"): [(7, 8.5)]},
            windows={(0, "E"): [(3, 5, 1, 2.2)], (1, "S"): [(2, 4, 1, 2.2), (6, 8, 1, 2.2)],
                     (1, "W"): [(3, 6, 1, 2.2)]},
            stair=(hx + 8.7, hz + 1.6, "z+", 1.6), roof_tag="Dirt"), y)

    # The barn: one tall floor, a hayloft reached by a ladder, wide doors.
    bx0, bz0, bx1, bz1 = -12, 14, 8, 30
    _raised(b, lambda: building(b, "Barn", bx0, bz0, bx1, bz1, 1, 7, "Wood", "Wood",
                                doors={(0, "S"): [(7, 13)], (0, "E"): [(10, 12)],
                                       (0, "W"): [(3, 4.5)]}), y)
    _raised(b, lambda: (
        b.slab("Hayloft", bx0, 24, bx1, bz1, 3.5, "Wood", thickness=0.3),
        b.ladder("HayloftLadder", -4, 24, "z-", 0, 3.5),
        b.stairs("HayloftStair", 6.5, 24 - 14 * 0.4, "z+", 1.6, 0, 3.5, "Wood"),
        b.cover(-8, 19, 2, 2, 1.5, "Dirt", base="HayBale"),
        b.cover(-1, 20, 2, 3, 1.2, "Dirt", base="HayBale")), y)

    # The chapel and its bell tower.
    cx0, cz0, cx1, cz1 = 14, 22, 26, 36
    _raised(b, lambda: building(b, "Chapel", cx0, cz0, cx1, cz1, 1, 6, "Concrete", "Wood",
                                doors={(0, "S"): [(5, 7)], (0, "W"): [(9, 10.5)]},
                                windows={(0, "E"): [(3, 5, 2, 4.5), (9, 11, 2, 4.5)]}), y)
    _raised(b, lambda: (
        b.box("BellTower", [cx1, 0, 31], [cx1 + 4, 12, 35], "Concrete"),
        b.ladder("TowerLadder", cx1 + 2, 31, "z-", 0, 12),
        b.box("Parapet", [cx1, 12, 34.8], [cx1 + 4, 13, 35], "Concrete"),
        b.box("Pew", [16, 0, 26], [24, 0.5, 27], "Wood"),
        b.box("Pew", [16, 0, 29], [24, 0.5, 30], "Wood")), y)

    # A well and a market cross in the square, low walls around the yard.
    _raised(b, lambda: (
        b.cover(-16, 36, 2, 2, 1, "Concrete", base="Well"),
        b.cover(36, 28, 0.6, 10, 1.2, "Concrete", base="YardWall"),
        b.cover(40, 22, 10, 0.6, 1.2, "Concrete", base="YardWall"),
        b.cover(-36, 30, 8, 6, 0.05, "Dirt", base="Garden")), y)
    for kind, x, yy, z in (("crate", -2, 0, -30), ("barrel", 12, 0, -10), ("crate", -40, 0, -30),
                           ("barrel", 44, y, 38), ("crate", -20, y, 30), ("barrel", 10, y, 10),
                           ("crate", 42, y, 14), ("barrel", -44, y, 20)):
        b.breakable(kind, x, yy, z)
    for x, z in ((-6, -12), (-5.4, -11.8), (20, 8)):
        b.loose_crate(x, 0 if z < 0 else y, z)

    b.spawn_area(-44, -39, 44, -1)
    b.spawn_area(-44, 3, 44, 39, floor=y)
    b.spawn_area(bx0 + 1, bz0 + 1, bx1 - 1, 23, floor=y)


def _raised(b, build_part, dy):
    """Runs build_part and lifts what it added by dy (the terrace's height)."""
    first, first_solid = len(b.objects), len(b.solids)
    build_part()
    for o in b.objects[first:]:
        o["position"][1] = round(o["position"][1] + dy, 4)
        comps = o.get("components", [])
        for c in comps:
            if c["type"] == "PlatformMover":
                for w in c["fields"]["waypoints"]:
                    w[1] += dy
    for i in range(first_solid, len(b.solids)):
        lo, hi = b.solids[i]
        b.solids[i] = ([lo[0], lo[1] + dy, lo[2]], [hi[0], hi[1] + dy, hi[2]])
