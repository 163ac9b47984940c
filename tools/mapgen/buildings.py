"""Buildings: storeys of walls with doorways and windows, floors with a stairwell and the
stair inside, an optional roof. A building is where humans hold (one stair, few doors)
and where zombies have to find the second way in."""

from prefabs import STEP_RISE, STEP_RUN, WALL


def building(b, name, x0, z0, x1, z1, storeys, height, wall_tag, floor_tag,
             doors=None, windows=None, stair=None, roof=True, roof_tag=None, holes=()):
    """doors and windows: {(storey, side): [(from, to), ...]} with side 'S' (z = z0),
    'N' (z = z1), 'W' (x = x0), 'E' (x = x1) and distances along the wall from its low
    end; windows as (from, to, sill, top). stair: (x, z, direction, width) climbing from
    the ground floor to the first upper floor (inside the walls)."""
    doors = doors or {}
    windows = windows or {}
    for k in range(storeys):
        y = k * height
        sides = {"S": ((x0, z0), (x1, z0)), "N": ((x0, z1), (x1, z1)),
                 "W": ((x0, z0), (x0, z1)), "E": ((x1, z0), (x1, z1))}
        for side, (a, c) in sides.items():
            b.wall(name + "Wall", a, c, y, height, wall_tag, gaps=doors.get((k, side), ()),
                   windows=windows.get((k, side), ()))
    floor_holes = list(holes)
    if stair:
        sx, sz, direction, width = stair
        steps = int(round(height / STEP_RISE))
        run = steps * STEP_RUN
        axis, sign = direction[0], (1 if direction[1] == "+" else -1)
        # The stairwell: over the whole flight and a little before its foot, but the floor
        # meets the top step with no gap.
        start, end = (sx, sx + sign * run) if axis == "x" else (sz, sz + sign * run)
        near = start - 0.2 * sign
        lo, hi = min(near, end), max(near, end)
        if axis == "x":
            floor_holes.append((lo, sz - width / 2, hi, sz + width / 2))
        else:
            floor_holes.append((sx - width / 2, lo, sx + width / 2, hi))
        b.stairs(name + "Stair", sx, sz, direction, width, 0, height, floor_tag)
    for k in range(1, storeys):
        b.slab_with_holes(name + "Floor", x0, z0, x1, z1, k * height, floor_tag,
                          floor_holes if k == 1 else [], thickness=0.3)
    if roof:
        b.slab(name + "Roof", x0, z0, x1, z1, storeys * height, roof_tag or wall_tag,
               thickness=0.3)
