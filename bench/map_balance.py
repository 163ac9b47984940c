#!/usr/bin/env python3
"""Map balance from bot play: runs seeded whole-map bot matches on each map with
`hordefall-sim --whole-map --seed N --map M` and summarises their event logs: the share
of rounds each side won and the median round length against the round time.

    bench/map_balance.py [--sim PATH] [--maps A,B] [--seeds 20] [--clients 10]
                         [--threads 2] [--jobs 3] [--keep DIR] [--assets DIR]

Use a release build (the default --sim is build/release/apps/sim/hordefall-sim). A round
starts at the master's last "StartTime" before its `RoundIsOver`; the winner is the win
sound the master plays for it. The target: each side 35-65 % of the rounds, the median
round 40-90 % of the round time.
"""

import argparse
import concurrent.futures
import json
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def round_time(mode_file):
    with open(mode_file) as f:
        data = json.load(f)
    modes = [a for a in data["assets"] if a["type"] == "GameModeData"]
    return modes[0]["fields"]["roundTime"]


def rounds_of(log_path):
    """[(seconds, winner)] of the rounds the master played, winner 'human' or 'zombie'."""
    master, start, ended, out = None, None, None, []
    with open(log_path) as f:
        for line in f:
            try:
                e = json.loads(line)
            except ValueError:
                continue
            app = e.get("app")
            kind = e.get("type")
            if master is None and kind == "prop" and e.get("scope") == "room" and \
                    e.get("key") == "RoundKey":
                master = app  # the room's creator writes the round first
            if app != master:
                continue
            if kind == "prop" and e.get("scope") == "room" and e.get("key") == "StartTime":
                start = e["t"]
                ended = None
            elif kind == "rpc_send" and e.get("method") == "RoundIsOver" and start is not None:
                ended = e["t"] - start
            elif kind == "sound" and ended is not None:
                clip = e.get("clip", "")
                if clip.startswith("HumanWin") or clip.startswith("ZombieWin"):
                    out.append((ended, "human" if clip.startswith("HumanWin") else "zombie"))
                    ended = None
    return out


def run_one(sim, map_name, seed, clients, threads, folder, env):
    log = os.path.join(folder, f"{map_name}-{seed}.jsonl")
    cmd = [sim, "--whole-map", "--seed", str(seed), "--map", map_name, "--clients",
           str(clients), "--threads", str(threads), "--quiet", "--events", log]
    done = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          env=env)
    if done.returncode not in (0, 3):
        raise SystemExit(f"{' '.join(cmd)} failed ({done.returncode}): {done.stderr[-500:]}")
    return rounds_of(log)


def main():
    p = argparse.ArgumentParser(description="Balance figures of whole-map bot matches per map.")
    p.add_argument("--sim", default=os.path.join(ROOT, "build/release/apps/sim/hordefall-sim"))
    p.add_argument("--maps", default="Foundry,Harbor,Orchard")
    p.add_argument("--seeds", type=int, default=20, help="matches per map (seeds 1..N)")
    p.add_argument("--clients", type=int, default=10, help="bot phones per match")
    p.add_argument("--threads", type=int, default=2, help="threads per match")
    p.add_argument("--jobs", type=int, default=3, help="matches run at once")
    p.add_argument("--keep", help="keep the event logs in this folder")
    p.add_argument("--assets", help="the game's assets to play with (default: the build's)")
    args = p.parse_args()
    env = dict(os.environ)
    if args.assets:
        env["HF_ASSETS_DIR"] = os.path.abspath(args.assets)
    limit = round_time(os.path.join(args.assets or os.path.join(ROOT, "assets"),
                                    "data/GameModes.json"))
    folder = args.keep or tempfile.mkdtemp(prefix="hf-balance-")
    os.makedirs(folder, exist_ok=True)
    maps = args.maps.split(",")
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        jobs = {(m, s): pool.submit(run_one, args.sim, m, s, args.clients, args.threads, folder,
                                    env)
                for m in maps for s in range(1, args.seeds + 1)}
        results = {k: f.result() for k, f in jobs.items()}
    print(f"round time {limit} s, {args.seeds} matches per map, {args.clients} normal bots")
    print(f"{'map':10} {'rounds':>6} {'humans':>7} {'zombies':>8} {'median':>8} {'of time':>8}")
    balanced = True
    for m in maps:
        rounds = [r for s in range(1, args.seeds + 1) for r in results[(m, s)]]
        if not rounds:
            print(f"{m:10} no rounds")
            balanced = False
            continue
        humans = sum(1 for _, w in rounds if w == "human") / len(rounds)
        median = statistics.median(t for t, _ in rounds)
        share = median / limit
        ok = 0.35 <= humans <= 0.65 and 0.4 <= share <= 0.9
        balanced = balanced and ok
        print(f"{m:10} {len(rounds):6d} {humans:7.0%} {1 - humans:8.0%} {median:7.1f}s "
              f"{share:8.0%}{'' if ok else '  (outside the target)'}")
    if not args.keep:
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)
    return 0 if balanced else 1


if __name__ == "__main__":
    sys.exit(main())
