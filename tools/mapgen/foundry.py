"""Foundry: a steelworks at dusk. A tall hall with a catwalk round its inside, a two-storey
office block of rooms and a corridor, a container yard with a stack to climb, and a canal
crossed by two bridges. Humans hold the catwalk and the office's upper floor; zombies
come up the hall's far ladder or round through the canal."""

from buildings import building

LOOK = {
    "sky": [0.78, 0.55, 0.42, 1],
    "sunDirection": [-0.5, 0.55, 0.35],
    "ambient": 0.3,
    "fogStart": 30, "fogRange": 110,
    "surfaceTags": ["Concrete", "Metal", "Wood", "Dirt", "Grass", "Destructible"],
    "surfaceColors": [[0.56, 0.53, 0.5, 1], [0.42, 0.45, 0.5, 1], [0.55, 0.36, 0.2, 1],
                      [0.42, 0.33, 0.24, 1], [0.35, 0.45, 0.25, 1], [0.7, 0.5, 0.15, 1]],
}


def build(b):
    b.look = LOOK
    b.camera = ([0, 45, -75], [38, 0, 0])
    # The ground, deep enough that the canal is a trench with walls.
    canal = (-34, -28, -28, 28)  # x0, z0, x1, z1
    b.slab("Ground", -46, -41, canal[0], 41, 0, "Concrete", thickness=4.5)
    b.slab("Ground", canal[2], -41, 46, 41, 0, "Concrete", thickness=4.5)
    b.slab("Ground", canal[0], -41, canal[2], canal[1], 0, "Concrete", thickness=4.5)
    b.slab("Ground", canal[0], canal[3], canal[2], 41, 0, "Concrete", thickness=4.5)
    b.pool("Canal", *canal, floor=-3.5, surface=-0.7)
    # Bridges over the canal, and ways out of the water: a ladder and a slipway.
    for z in (-14, 12):
        b.slab("Bridge", canal[0] - 0.5, z - 2, canal[2] + 0.5, z + 2, 0, "Metal", thickness=0.4)
    b.ladder("CanalLadder", canal[2], -22, "x-", -3.5, 0)
    b.ramp("Slipway", -31, 18, -31, 27.5, 3.4, -3.5, 0, "Concrete")
    # Outer walls.
    for a, c in (((-46, -41), (46, -41)), ((-46, 41), (46, 41)),
                 ((-46, -41), (-46, 41)), ((46, -41), (46, 41))):
        b.wall("Perimeter", a, c, 0, 6, "Concrete", thickness=1)

    # The hall: one tall storey, big doors south, a small door east and west.
    hx0, hz0, hx1, hz1 = -16, 6, 14, 32
    building(b, "Hall", hx0, hz0, hx1, hz1, 1, 8, "Metal", "Metal",
             doors={(0, "S"): [(12, 18)], (0, "E"): [(4, 6)], (0, "W"): [(18, 20)]},
             windows={(0, "N"): [(4, 8, 5, 7), (22, 26, 5, 7)]}, roof_tag="Metal")
    # The catwalk along the north and east walls at 4 m, up a stair from the floor and
    # a ladder at its west end.
    b.slab("Catwalk", hx0, 27, hx1, hz1, 4, "Metal", thickness=0.3)
    b.slab("Catwalk", 9, hz0, hx1, 27, 4, "Metal", thickness=0.3)
    b.box("CatwalkRail", [hx0 + 3, 4, 26.9], [4, 5, 27.1], "Metal")  # open at the ladder
    b.box("CatwalkRail", [8.9, 4, hz0 + 4], [9.1, 5, 22], "Metal")
    b.stairs("CatwalkStair", 6, 27 - 16 * 0.4, "z+", 2, 0, 4, "Metal")
    b.ladder("CatwalkLadder", hx0 + 1.5, 27, "z-", 0, 4)
    # Machines on the hall floor: cover, and nooks to hide in.
    for x, z, sx, sz, h in ((-11, 12, 3, 4, 2.2), (-4, 14, 4, 3, 3), (-10, 21, 5, 2.5, 1.6),
                            (0, 22, 2, 2, 2.4), (3, 9, 2, 3, 1.3)):
        b.cover(x, z, sx, sz, h, "Metal", base="Machine")
    b.box("Furnace", [-15.7, 0, 7], [-13, 5, 11], "Concrete")

    # The office block: two storeys of rooms off a corridor, one stair, a roof ladder.
    ox0, oz0, ox1, oz1 = 20, -36, 42, -18
    building(b, "Office", ox0, oz0, ox1, oz1, 2, 3.5, "Concrete", "Wood",
             doors={(0, "W"): [(8, 9.5)], (0, "N"): [(2, 3.5)], (1, "N"): [(18, 19.5)]},
             windows={(0, "S"): [(4, 6, 1, 2.2), (14, 16, 1, 2.2)],
                      (1, "S"): [(4, 6, 1, 2.2), (14, 16, 1, 2.2)],
                      (1, "W"): [(3, 5, 1, 2.2), (12, 14, 1, 2.2)]},
             stair=(40.5, -34.3, "z+", 2))
    for y in (0, 3.5):
        # A corridor along z = -27 with rooms either side.
        b.wall("OfficeRoom", (ox0, -29), (38.5, -29), y, 3.5, "Concrete",
                gaps=[(2, 3.5), (9, 10.5), (15, 16.5)])
        b.wall("OfficeRoom", (ox0, -25), (38.5, -25), y, 3.5, "Concrete",
                gaps=[(4, 5.5), (10, 11.5), (15, 16.5)])
        for x in (27, 33):
            b.wall("OfficeRoom", (x, oz0), (x, -29), y, 3.5, "Concrete")
            b.wall("OfficeRoom", (x, -25), (x, oz1), y, 3.5, "Concrete")
    # A closet under the stair: a hiding spot.
    b.wall("Closet", (38.5, -29), (38.5, -25), 0, 3.5, "Concrete", gaps=[(1.5, 2.5)])
    # A balcony over the north door, reached from the upper floor, and the roof ladder.
    b.slab("Balcony", 36, oz1, 42, oz1 + 3, 3.5, "Wood", thickness=0.3)
    b.ladder("OfficeLadder", ox1, -30, "x+", 0, 7)

    # The container yard: rows to weave through, a stack of two with a ramp up.
    for x, z, along in ((-18, -30, True), (-18, -22, True), (-9, -33, False), (-2, -27, True),
                        (-2, -18, True), (6, -33, False), (10, -22, True), (-12, -12, False),
                        (22, -8, True), (30, -4, False), (38, -10, True)):
        b.container(x, z, along)
    b.container(-2, -27, True, y0=2.6)
    b.ramp("StackRamp", 6.5, -25.8, 1.2, -25.8, 2, 0, 2.6, "Metal")
    b.container(-18, -30, True, y0=2.6)
    b.ladder("StackLadder", -19, -31.2, "z-", 0, 5.2)

    # The west loading yard beyond the canal: pallets and a guard hut.
    building(b, "Hut", -44, -8, -38, -2, 1, 3, "Wood", "Wood",
             doors={(0, "E"): [(2, 3.5)]}, windows={(0, "S"): [(2, 4, 1, 2)]})
    for x, z in ((-40, 8), (-42, 20), (-38, 30), (-41, -20), (-37, -32)):
        b.cover(x, z, 2.4, 1.2, 1.2, "Wood", base="Pallet")
    # Low walls in the open yard south of the hall.
    for x, z, sx, sz in ((-10, 0, 5, 0.6), (8, -2, 0.6, 5), (18, 4, 4, 0.6), (-24, -4, 0.6, 6)):
        b.cover(x, z, sx, sz, 1.2, "Concrete", base="LowWall")
    b.cover(26, 20, 8, 8, 0.05, "Dirt", base="Yard")
    b.cover(-40, -28, 6, 10, 0.05, "Grass", base="Verge")

    # Breakables: crates by the containers, barrels in the hall and by the canal.
    for kind, x, y, z in (("crate", -14, 0, -26), ("crate", -13, 0, -26), ("crate", 14, 0, -20),
                          ("barrel", -6, 0, 10), ("barrel", 5, 0, 28), ("barrel", -26, 0, 4),
                          ("crate", 30, 0, -16), ("barrel", 44, 0, 38), ("crate", -40, 0, 36)):
        b.breakable(kind, x, y, z)
    for x, z in ((-13.5, 16.5), (-12.9, 16.8), (24, 0)):
        b.loose_crate(x, 0, z)
    # A gantry: a moving platform across the hall at catwalk height.
    b.platform([-12, 4.15, 24.5], [-12, 4.15, 12], [3, 0.3, 3], speed=1.5, pause=2)

    b.spawn_area(-44, -39, -36, 39)
    b.spawn_area(-26, -39, 44, 4)
    b.spawn_area(-26, 34, 44, 39)
    b.spawn_area(16, 6, 44, 32)
    b.spawn_area(hx0 + 1, hz0 + 1, hx1 - 1, 26)
    b.spawn_area(ox0 + 1, oz0 + 1, ox1 - 3, oz1 - 1, floor=3.5)
