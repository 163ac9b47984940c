#!/usr/bin/env python3
"""Writes the designed maps into assets/maps from their layouts in this folder.

    tools/mapgen/mapgen.py [--out DIR] [MAP ...]

A map here is a short program that composes pieces (prefabs.py, buildings.py); the scene
files it writes have hundreds of colliders, which nobody keeps right by hand. The output
is committed: run this after changing a layout, then `hordefall-mapcheck` on the file.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import foundry  # noqa: E402
import harbor  # noqa: E402
import orchard  # noqa: E402
from prefabs import MapBuilder  # noqa: E402

MAPS = {
    "Foundry": (foundry, "WarehouseSounds", 3),
    "Harbor": (harbor, "OutpostSounds", 4),
    "Orchard": (orchard, "OutpostSounds", 2),
}


def main():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    p = argparse.ArgumentParser(description="Write the designed maps' scene files.")
    p.add_argument("--out", default=os.path.join(root, "assets", "maps"),
                   help="folder for the scene files (default: assets/maps)")
    p.add_argument("maps", nargs="*", help="maps to write (default: all: %s)" % ", ".join(MAPS))
    args = p.parse_args()
    for name in args.maps or MAPS:
        if name not in MAPS:
            p.error(f"no map '{name}' (known: {', '.join(MAPS)})")
        module, sounds, spawn_seed = MAPS[name]
        b = MapBuilder(name, sounds)
        module.build(b)
        path = os.path.join(args.out, name + ".json")
        colliders = b.write(path, spawn_seed=spawn_seed)
        print(f"{path}: {colliders} colliders")


if __name__ == "__main__":
    main()
