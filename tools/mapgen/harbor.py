"""Harbor: wooden piers over open water under a clear noon sky. A quay with a timber shed
(a loft over its floor), a two-storey fish market of stalls and back rooms, a crane tower
to climb, container stacks, and a ferry that shuttles between two piers. Humans hold the
crane and the market's upper floor; zombies swim under the piers and climb the ladders."""

from buildings import building

LOOK = {
    "sky": [0.52, 0.72, 0.92, 1],
    "sunDirection": [0.3, 0.9, -0.3],
    "ambient": 0.4,
    "fogStart": 45, "fogRange": 160,
    "surfaceTags": ["Concrete", "Metal", "Wood", "Dirt", "Grass", "Destructible"],
    "surfaceColors": [[0.7, 0.7, 0.68, 1], [0.3, 0.42, 0.55, 1], [0.66, 0.5, 0.32, 1],
                      [0.52, 0.44, 0.32, 1], [0.4, 0.62, 0.3, 1], [0.8, 0.35, 0.2, 1]],
}


def build(b):
    b.look = LOOK
    b.camera = ([0, 40, -70], [35, 0, 0])
    # The quay (deep, so the water's edge is a wall) and the harbour basin south of it.
    b.slab("Quay", -46, 0, 46, 41, 0, "Concrete", thickness=5)
    b.slab("Breakwater", -46, -41, 46, -37, 0, "Concrete", thickness=5)
    b.slab("Breakwater", -46, -37, -42, 0, 0, "Concrete", thickness=5)
    b.slab("Breakwater", 42, -37, 46, 0, 0, "Concrete", thickness=5)
    b.pool("Harbour", -42, -37, 42, 0, floor=-4.5, surface=-0.9)
    for a, c in (((-46, -41), (46, -41)), ((-46, 41), (46, 41)),
                 ((-46, -41), (-46, 41)), ((46, -41), (46, 41))):
        b.wall("SeaWall", a, c, 0, 4, "Concrete", thickness=1)
    # Three piers out into the basin, and a jetty across the ends of two of them.
    for x in (-28, -6, 18):
        b.slab("Pier", x - 2.5, -30, x + 2.5, 0.2, 0, "Wood", thickness=0.4)
    b.slab("Jetty", -6, -33, 20.5, -30, 0, "Wood", thickness=0.4)
    # Ladders out of the water: on the quay wall and at the pier ends; and a slipway.
    for x in (-36, 4, 30):
        b.ladder("QuayLadder", x, 0, "z-", -4.5, 0)
    b.ladder("PierLadder", -28, -30, "z-", -4.5, 0)
    b.ladder("PierLadder", 18 + 2.5, -20, "x+", -4.5, 0)
    b.ramp("Slipway", 38, -11, 38, 0, 4, -4.5, 0, "Concrete")
    # The ferry between the first two piers' ends.
    b.platform([-24.5, -0.15, -28], [-9.5, -0.15, -28], [3, 0.3, 3], speed=2, pause=3)
    # Boats tied up: cover on the water side of the piers.
    for x, z in ((-23, -12), (-11, -20), (13, -8), (24, -24)):
        b.box("Boat", [x - 1.2, -1.5, z - 3], [x + 1.2, 0.6, z + 3], "Wood")

    # The timber shed: a loft along its back wall over a long floor.
    sx0, sz0, sx1, sz1 = -42, 12, -16, 34
    building(b, "Shed", sx0, sz0, sx1, sz1, 1, 7, "Wood", "Wood",
             doors={(0, "S"): [(4, 8), (18, 21)], (0, "E"): [(14, 15.5)]},
             windows={(0, "N"): [(6, 9, 4.5, 6), (16, 19, 4.5, 6)]})
    b.slab("Loft", sx0, 27, sx1, sz1, 3.5, "Wood", thickness=0.3)
    b.box("LoftRail", [sx0 + 4, 3.5, 26.9], [sx1, 4.5, 27.1], "Wood")
    b.stairs("LoftStair", sx0 + 2, 27 - 14 * 0.4, "z+", 2, 0, 3.5, "Wood")
    b.ladder("LoftLadder", -18, 27, "z-", 0, 3.5)
    for x, z in ((-36, 20), (-30, 22), (-24, 19), (-20, 24)):
        b.cover(x, z, 1.5, 4, 2.6, "Wood", base="Shelf")

    # The fish market: stalls below, back rooms above, a stair and a roof terrace.
    mx0, mz0, mx1, mz1 = -4, 14, 20, 32
    building(b, "Market", mx0, mz0, mx1, mz1, 2, 3.5, "Concrete", "Concrete",
             doors={(0, "S"): [(2, 5), (10, 13), (19, 22)], (0, "N"): [(11, 12.5)],
                    (1, "E"): [(3, 4.5)]},
             windows={(1, "S"): [(3, 6, 1, 2.3), (10, 14, 1, 2.3), (18, 21, 1, 2.3)],
                      (1, "W"): [(5, 8, 1, 2.3)]},
             stair=(mx1 - 1.5, mz1 - 1.5, "z-", 2))
    for x in (2, 8, 14):
        b.cover(x, 18, 3, 1.2, 1.1, "Wood", base="Stall")
    for y in (0, 3.5):
        b.wall("MarketRoom", (mx0, 25), (mx1 - 3, 25), y, 3.5, "Concrete",
                gaps=[(3, 4.5), (11, 12.5), (17, 18.5)])
        for x in (4, 12):
            b.wall("MarketRoom", (x, 25), (x, mz1), y, 3.5, "Concrete")
    # An outside stair from the quay to the upper floor's east door.
    b.slab("MarketLanding", mx1, 16, mx1 + 3, 19.5, 3.5, "Metal", thickness=0.3)
    b.stairs("MarketOutsideStair", mx1 + 1.5, 25.2, "z-", 2, 0, 3.5, "Metal")

    # The crane: a tower with a ladder, and a cab on top to hold.
    b.box("CraneTower", [30, 0, 4], [33, 12, 7], "Metal")
    b.ladder("CraneLadder", 31.5, 4, "z-", 0, 12)
    b.slab("CraneCab", 28.5, 4, 34.5, 8.5, 12, "Metal", thickness=0.3)
    b.box("CraneRail", [28.5, 12, 8.3], [34.5, 13, 8.5], "Metal")

    # Container stacks on the east quay: a ramp onto a single one, a ladder from its roof
    # to the top of the double stack beside it.
    for x, z, along, y in ((38, 20, False, 0), (41, 20, False, 0), (38, 20, False, 2.6),
                           (30, 30, True, 0), (30, 36, True, 0), (36, 36, True, 2.6),
                           (36, 36, True, 0), (25, 12, True, 0)):
        b.container(x, z, along, y0=y)
    b.ramp("StackRamp", 20, 36, 27, 36, 2, 0, 2.6, "Metal")
    b.ladder("StackLadder", 33, 36, "x-", 2.6, 5.2)
    # Bollards, nets and crates along the quay edge.
    for x in (-38, -20, -12, 8, 24, 36):
        b.cover(x, 2, 0.5, 0.5, 0.8, "Metal", base="Bollard")
    b.cover(-10, 6, 4, 2, 1.2, "Dirt", base="NetPile")
    b.cover(0, 38, 20, 2, 0.05, "Grass", base="Verge")
    for kind, x, y, z in (("crate", -33, 0, 6), ("crate", -32, 0, 6), ("barrel", -6, 0, -24),
                          ("barrel", 18, 0, -28), ("crate", 14, 0, 36), ("crate", 42, 0, 8),
                          ("barrel", -44, 0, 38), ("crate", 22, 0, 4)):
        b.breakable(kind, x, y, z)
    for x, z in ((-8, 10), (-7.3, 10.2), (26, 24)):
        b.loose_crate(x, 0, z)

    b.spawn_area(-44, 2, 44, 11)
    b.spawn_area(-44, 35, 44, 39)
    b.spawn_area(-15, 12, -6, 34)
    b.spawn_area(22, 12, 44, 34)
    b.spawn_area(-30, -29, -26, -2)
    b.spawn_area(-8, -29, -4, -2)
    b.spawn_area(16, -29, 20, -2)
    b.spawn_area(sx0 + 1, sz0 + 1, sx1 - 1, 26)
    b.spawn_area(mx0 + 1, 26, mx1 - 4, mz1 - 1, floor=3.5)
