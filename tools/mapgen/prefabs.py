"""Pieces a map is composed of: ground slabs, walls with doorways, floors with stairwells,
stairs, ramps, ladders, pools, containers, breakable crates, a moving platform, and the
spawn points. Each piece adds plain box colliders (and the components a ladder, water or
a platform needs) to a MapBuilder, which writes the scene file the game loads.

Heights: the ground's top is y = 0 unless a piece says otherwise. A player is 2 m tall
and 0.8 m wide, steps up 0.3 m, walks slopes up to 45 degrees and drops 7.75 m unhurt;
stairs rise 0.25 m a step and ramps stay near 25 degrees so everything here is walkable.
"""

import json
import math
import random

STEP_RISE = 0.25
STEP_RUN = 0.4
DOOR_HEIGHT = 2.5
WALL = 0.3


class MapBuilder:
    def __init__(self, name, sounds):
        self.name = name
        self.sounds = sounds
        self.objects = []
        self.solids = []  # (min, max) of every box a spawn point keeps clear of
        self.counts = {}
        self.view_id = 201
        self.spawn_areas = []
        self.look = None
        self.camera = ([0, 30, -60], [30, 0, 0])

    # --- naming -----------------------------------------------------------------
    def _name(self, base):
        n = self.counts.get(base, 0) + 1
        self.counts[base] = n
        return f"{base}{n}"

    # --- plain boxes --------------------------------------------------------------
    def box(self, base, lo, hi, tag, layer=None, extra=None, rotation=None, solid=True):
        """An axis-aligned box collider from corner `lo` to corner `hi`."""
        lo, hi = [min(a, b) for a, b in zip(lo, hi)], [max(a, b) for a, b in zip(lo, hi)]
        size = [round(h - l, 4) for l, h in zip(lo, hi)]
        if min(size) <= 0:
            return None
        centre = [round((l + h) / 2, 4) for l, h in zip(lo, hi)]
        obj = {"name": self._name(base), "position": centre}
        if tag:
            obj["tag"] = tag
        if layer is not None:
            obj["layer"] = layer
        if rotation:
            obj["rotation"] = rotation
        obj["components"] = [{"type": "BoxCollider", "fields": {"size": size}}] + (extra or [])
        self.objects.append(obj)
        if solid:
            self.solids.append((lo, hi))
        return obj

    def slab(self, base, x0, z0, x1, z1, top, tag, thickness=1.0):
        return self.box(base, [x0, top - thickness, z0], [x1, top, z1], tag)

    def slab_with_holes(self, base, x0, z0, x1, z1, top, tag, holes, thickness=1.0):
        """A floor over the rectangle with rectangular holes cut out (holes given as
        (hx0, hz0, hx1, hz1), lying inside the floor and not overlapping)."""
        rects = [(x0, z0, x1, z1)]
        for hx0, hz0, hx1, hz1 in holes:
            out = []
            for rx0, rz0, rx1, rz1 in rects:
                if hx1 <= rx0 or hx0 >= rx1 or hz1 <= rz0 or hz0 >= rz1:
                    out.append((rx0, rz0, rx1, rz1))
                    continue
                cx0, cx1 = max(rx0, hx0), min(rx1, hx1)
                if rz0 < hz0:
                    out.append((rx0, rz0, rx1, hz0))
                if hz1 < rz1:
                    out.append((rx0, hz1, rx1, rz1))
                mz0, mz1 = max(rz0, hz0), min(rz1, hz1)
                if rx0 < cx0:
                    out.append((rx0, mz0, cx0, mz1))
                if cx1 < rx1:
                    out.append((cx1, mz0, rx1, mz1))
            rects = out
        for r in rects:
            self.slab(base, r[0], r[1], r[2], r[3], top, tag, thickness)

    def wall(self, base, a, b, y0, height, tag, gaps=(), door_height=DOOR_HEIGHT,
             thickness=WALL, windows=()):
        """A straight wall from point a=(x, z) to b along x or z, with doorways (gaps as
        (from, to) distances along the wall) and windows ((from, to, sill, top))."""
        (ax, az), (bx, bz) = a, b
        along_x = abs(bz - az) < 1e-6
        length = abs(bx - ax) if along_x else abs(bz - az)
        start = min(ax, bx) if along_x else min(az, bz)
        cuts = sorted([(g[0], g[1], 0.0, door_height) for g in gaps] +
                      [(w[0], w[1], w[2], w[3]) for w in windows])
        t = thickness / 2

        def piece(u0, u1, v0, v1):
            if u1 - u0 <= 1e-6 or v1 - v0 <= 1e-6:
                return
            if along_x:
                self.box(base, [start + u0, y0 + v0, az - t], [start + u1, y0 + v1, az + t], tag)
            else:
                self.box(base, [ax - t, y0 + v0, start + u0], [ax + t, y0 + v1, start + u1], tag)

        u = 0.0
        for g0, g1, sill, top in cuts:
            piece(u, g0, 0, height)
            piece(g0, g1, min(top, height), height)  # lintel
            piece(g0, g1, 0, sill)  # below a window
            u = g1
        piece(u, length, 0, height)

    # --- ways up ------------------------------------------------------------------
    def stairs(self, base, x, z, direction, width, y0, y1, tag):
        """Solid steps from height y0 up to y1, starting at (x, z) and climbing towards
        direction 'x+', 'x-', 'z+' or 'z-'; (x, z) is the middle of the first step's
        front edge. Returns the (x, z) of the top step's far edge."""
        steps = max(1, int(math.ceil((y1 - y0) / STEP_RISE - 1e-6)))
        rise = (y1 - y0) / steps
        axis = direction[0]
        sign = 1 if direction[1] == "+" else -1
        for i in range(steps):
            u0, u1 = i * STEP_RUN, (i + 1) * STEP_RUN
            top = y0 + rise * (i + 1)
            if axis == "x":
                xa, xb = x + sign * u0, x + sign * u1
                self.box(base, [min(xa, xb), y0 - 0.5 if i == 0 else y0, z - width / 2],
                         [max(xa, xb), top, z + width / 2], tag)
            else:
                za, zb = z + sign * u0, z + sign * u1
                self.box(base, [x - width / 2, y0 - 0.5 if i == 0 else y0, min(za, zb)],
                         [x + width / 2, top, max(za, zb)], tag)
        run = steps * STEP_RUN
        return (x + sign * run, z) if axis == "x" else (x, z + sign * run)

    def ramp(self, base, x0, z0, x1, z1, width, y0, y1, tag, thickness=0.3):
        """A sloping plank whose top runs from (x0, y0, z0) to (x1, y1, z1) along x or z."""
        along_x = abs(z1 - z0) < 1e-6
        run = (x1 - x0) if along_x else (z1 - z0)
        rise = y1 - y0
        length = math.hypot(run, rise)
        angle = math.degrees(math.atan2(rise, abs(run)))
        mid = [(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2]
        # The top face passes through both ends: the centre lies half a thickness below.
        nx = -math.sin(math.radians(angle)) * (1 if run > 0 else -1)
        ny = math.cos(math.radians(angle))
        if along_x:
            centre = [mid[0] - nx * thickness / 2, mid[1] - ny * thickness / 2, mid[2]]
            size = [length, thickness, width]
            rot = [0, 0, angle if run > 0 else -angle]
        else:
            centre = [mid[0], mid[1] - ny * thickness / 2, mid[2] - nx * thickness / 2]
            size = [width, thickness, length]
            rot = [-angle if run > 0 else angle, 0, 0]
        obj = {"name": self._name(base), "position": [round(c, 4) for c in centre],
               "tag": tag, "rotation": [round(r, 4) for r in rot],
               "components": [{"type": "BoxCollider",
                               "fields": {"size": [round(s, 4) for s in size]}}]}
        self.objects.append(obj)
        lo = [min(x0, x1) - (width / 2 if not along_x else 0), min(y0, y1) - thickness,
              min(z0, z1) - (width / 2 if along_x else 0)]
        hi = [max(x0, x1) + (width / 2 if not along_x else 0), max(y0, y1),
              max(z0, z1) + (width / 2 if along_x else 0)]
        self.solids.append((lo, hi))

    def ladder(self, base, x, z, face, y0, y1):
        """A ladder volume on a wall face: (x, z) is the point of the face where the
        ladder stands, `face` the way the face looks ('x+', 'x-', 'z+', 'z-'); it reaches
        from y0 to 0.3 m over y1, the top it leads to."""
        depth, width, back = 0.8, 1.0, 0.3
        sign = 1 if face[1] == "+" else -1
        if face[0] == "x":
            lo = [x if sign > 0 else x - depth, y0, z - width / 2]
            hi = [x + depth if sign > 0 else x, y1 + 0.3, z + width / 2]
            blo = [x - back if sign > 0 else x, y0, z - width / 2 - 0.1]
            bhi = [x if sign > 0 else x + back, y1, z + width / 2 + 0.1]
        else:
            lo = [x - width / 2, y0, z if sign > 0 else z - depth]
            hi = [x + width / 2, y1 + 0.3, z + depth if sign > 0 else z]
            blo = [x - width / 2 - 0.1, y0, z - back if sign > 0 else z]
            bhi = [x + width / 2 + 0.1, y1, z if sign > 0 else z + back]
        self.box(base, lo, hi, None, layer=2, extra=[{"type": "Ladder"}])
        # The rungs' backing, from the foot to the top: a climber pushes against it, so
        # a ladder up a slab's edge (a catwalk, a pier) does not let one walk under it.
        self.box(base + "Back", blo, bhi, "Metal")

    # --- water, props, platform ---------------------------------------------------
    def pool(self, base, x0, z0, x1, z1, floor, surface, tag="Concrete"):
        """A basin: its floor, and the water volume from the floor up to the surface. The
        ground around it must leave the rectangle open."""
        self.slab(base + "Floor", x0, z0, x1, z1, floor, tag)
        self.box(base + "Water", [x0, floor, z0], [x1, surface, z1], None, layer=4,
                 extra=[{"type": "WaterVolume"}])
        # No spawn point at the water's edge either.
        self.solids.append(([x0, surface, z0], [x1, surface + 3, z1]))

    def container(self, x, z, along_x=True, y0=0.0, tag="Metal"):
        """A shipping container, 6 x 2.6 x 2.4 m: cover, and a roof to hold."""
        lx, lz = (6, 2.4) if along_x else (2.4, 6)
        self.box("Container", [x - lx / 2, y0, z - lz / 2], [x + lx / 2, y0 + 2.6, z + lz / 2], tag)

    def cover(self, x, z, sx, sz, h, tag, base="Cover"):
        self.box(base, [x - sx / 2, 0, z - sz / 2], [x + sx / 2, h, z + sz / 2], tag)

    def breakable(self, kind, x, y, z):
        """A crate (1 m, 100 hit points) or a barrel (0.7 x 1.2 m, 60) that shots break."""
        if kind == "crate":
            size, hp, base = [1, 1, 1], 100, "BreakableCrate"
        else:
            size, hp, base = [0.7, 1.2, 0.7], 60, "BreakableBarrel"
        name = self._name(base)
        model = name[0].lower() + name[1:] + "Model"
        self.objects.append({
            "name": name, "position": [x, round(y + size[1] / 2, 4), z], "tag": "Destructible",
            "components": [
                {"type": "BoxCollider", "fields": {"size": size}},
                {"type": "AudioSource", "fields": {"playOnAwake": False}},
                {"type": "NetworkView", "fields": {"viewId": self.view_id,
                                                   "observed": ["DestructibleObjects"]}},
                {"type": "DestructibleObjects", "fields": {
                    "hp": hp, "sound_of_destruction": "CrateBreak",
                    "meshRenderer": {"ref": model}}}],
            "children": [{"id": model, "name": "Model"}]})
        self.view_id += 1
        lo = [x - size[0] / 2, y, z - size[2] / 2]
        self.solids.append((lo, [x + size[0] / 2, y + size[1], z + size[2] / 2]))

    def loose_crate(self, x, y, z):
        """A light crate that players push about (a physics body, no ground to plan on)."""
        self.objects.append({
            "name": self._name("Crate"), "position": [x, y + 0.3, z], "tag": "Wood",
            "components": [{"type": "BoxCollider", "fields": {"size": [0.6, 0.6, 0.6]}},
                           {"type": "Rigidbody", "fields": {"mass": 5}}]})

    def platform(self, start, end, size, speed=1.5, pause=2.0):
        """A moving platform tagged "Platform" riding between two world positions."""
        self.objects.append({
            "name": self._name("MovingPlatform"), "position": start, "tag": "Platform",
            "components": [{"type": "BoxCollider", "fields": {"size": size}},
                           {"type": "Rigidbody", "fields": {"isKinematic": True}},
                           {"type": "PlatformMover", "fields": {
                               "waypoints": [start, end], "speed": speed, "pause": pause}}]})

    # --- spawn points ---------------------------------------------------------------
    def spawn_area(self, x0, z0, x1, z1, floor=0.0):
        self.spawn_areas.append((x0, z0, x1, z1, floor))

    def _free(self, x, floor, z, clearance=0.9):
        for lo, hi in self.solids:
            if (lo[0] - clearance < x < hi[0] + clearance and
                    lo[2] - clearance < z < hi[2] + clearance and
                    lo[1] < floor + 2.2 and hi[1] > floor + 0.05):
                return False
        return True

    def spawns(self, count=30, seed=1):
        """Spreads the spawn points over the spawn areas, each as far as can be from the
        ones chosen before it, on free floor."""
        rng = random.Random(seed)
        candidates = []
        for x0, z0, x1, z1, floor in self.spawn_areas:
            x = x0
            while x <= x1:
                z = z0
                while z <= z1:
                    if self._free(x, floor, z):
                        candidates.append((x, floor, z))
                    z += 1.0
                x += 1.0
        if len(candidates) < count:
            raise SystemExit(f"{self.name}: only {len(candidates)} free spawn spots")

        def apart(a, b):
            return (a[0] - b[0]) ** 2 + (a[2] - b[2]) ** 2 + 4 * (a[1] - b[1]) ** 2

        # Farthest-point spreads from a few random first points; the spread whose closest
        # pair is farthest apart wins.
        chosen, closest = None, -1
        for _ in range(12):
            pick = [candidates[rng.randrange(len(candidates))]]
            while len(pick) < count:
                pick.append(max(candidates, key=lambda c: min(apart(c, p) for p in pick)))
            near = min(apart(a, b) for i, a in enumerate(pick) for b in pick[i + 1:])
            if near > closest:
                chosen, closest = pick, near
        cx = sum(c[0] for c in chosen) / count
        cz = sum(c[2] for c in chosen) / count
        children = []
        for i, (x, floor, z) in enumerate(chosen):
            # Face the middle of the map: a player starts looking into the level.
            yaw = math.degrees(math.atan2(cx - x, cz - z)) % 360
            children.append({"name": f"SpawnPoint{i}", "tag": "SpawnPoint",
                             "position": [x, round(floor + 1.08, 2), z],
                             "rotation": [0, round(yaw, 1), 0]})
        return children

    # --- the file -------------------------------------------------------------------
    def write(self, path, spawn_seed=1):
        spawn_points = self.spawns(seed=spawn_seed)
        pos, rot = self.camera
        camera = {"name": "Main Camera", "tag": "MainCamera", "position": pos, "rotation": rot}
        head = [camera]
        if self.look:
            head.append({"name": "Look", "components": [{"type": "SceneLook",
                                                          "fields": self.look}]})
        tail = [
            {"name": "GameController", "components": [
                {"type": "NetworkView", "fields": {"viewId": 1}}, {"type": "GamemodeChecker"},
                {"type": "DestructibleObjectsManager"}]},
            {"name": "NetworkObjectManager", "components": [{"type": "NetworkObjectManager"}]},
            {"name": "SoundManager", "components": [
                {"type": "AudioSource"},
                {"type": "SoundManager", "fields": {"soundData": self.sounds}}]},
            {"name": "SpawnPoints", "children": spawn_points},
            {"template": "ChatManager"}, {"template": "RadioManager"},
            {"template": "ParticleManager"}]
        scene = {"kind": "scene", "objects": head + self.objects + tail}
        with open(path, "w") as f:
            json.dump(scene, f, indent=1)
            f.write("\n")
        colliders = sum(1 for o in self.objects for c in o.get("components", [])
                        if c["type"] == "BoxCollider")
        return colliders
