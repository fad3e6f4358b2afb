#!/usr/bin/env python3
"""For scripts/bench-clip-times: how far each highlight clip of a recordings folder lies from its
events, read from the clip's own pictures (the stand-in game window shows its game clock as a row
of cells, see clock_game.c) and from its description.

Per clip: the picture rate, the game time of its first picture against the first event's game
time minus BEFORE ("file error"), the description's startGameTime against the same ("described
error"), and where in the clip the event's moment really shows against where it should.
Usage: clip_times.py FOLDER BEFORE
"""
import glob
import json
import os
import subprocess
import sys

folder, before = sys.argv[1], float(sys.argv[2])
W, H = 480, 270
BITS, CELL, STEP, LEFT, TOP = 18, 96, 104, 24, 400


def decode(frame):
    code = 0
    y = (TOP + CELL // 2) * H // 1080
    for i in range(BITS):
        x = (LEFT + i * STEP + CELL // 2) * W // 1920
        code = code * 2 + (1 if frame[y * W + x] > 128 else 0)
    return code / 100.0


def frames(path):
    times = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time",
                            "-of", "csv=p=0", path], capture_output=True, text=True, check=True).stdout.split()
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-vf",
                          f"scale={W}:{H},format=gray", "-f", "rawvideo", "-"], capture_output=True, check=True).stdout
    size = W * H
    pictures = [decode(raw[i:i + size]) for i in range(0, len(raw) - size + 1, size)]
    # A frame with side data gets a trailing field separator.
    return [(float(t.split(",")[0]), g) for t, g in zip(times, pictures)]


rows = []
for clip in sorted(glob.glob(os.path.join(folder, "HALVO_*_clip*.mp4"))):
    meta_path = clip[:-4] + ".json"
    meta = json.load(open(meta_path)) if os.path.exists(meta_path) else {}
    events = [e["gameTime"] for e in meta.get("events", []) if e.get("gameTime") is not None]
    pics = frames(clip)
    if not pics or not events:
        print(f"{os.path.basename(clip)}: no pictures or no events", file=sys.stderr)
        continue
    first_t, first_game = pics[0]
    span = pics[-1][0] - first_t
    rate = (len(pics) - 1) / span if span > 0 else 0.0
    event = events[0]
    expected = event - before
    # The first picture showing the event's moment, and where it sits in the clip.
    shown = next(((t - first_t, g) for t, g in pics if g >= event), None)
    described = meta.get("startGameTime")
    if event < first_game - 0.5:
        print(f"{os.path.basename(clip)}: its event at {event:.2f} is not in it: the clip starts at {first_game:.2f} "
              f"(startGameTime {described})")
    rows.append((os.path.basename(clip), rate, event, first_game - expected,
                 None if described is None else described - expected, shown[0] if shown else None,
                 event - first_game))
    print(f"{os.path.basename(clip)}: {len(pics)} pictures, {rate:.2f}/s; event {event:.2f}; first picture shows "
          f"{first_game:.2f} (want {expected:.2f}: {first_game - expected:+.2f} s); startGameTime "
          f"{'none' if described is None else f'{described:.2f}'}"
          f"{'' if described is None else f' ({described - expected:+.2f} s)'}; event shown at "
          f"{'never' if shown is None else f'{shown[0]:.2f} s into the clip'} (its picture shows it "
          f"{event - first_game:.2f} s after the first)")

if rows:
    worst_file = max(abs(r[3]) for r in rows)
    worst_desc = max((abs(r[4]) for r in rows if r[4] is not None), default=float("nan"))
    rates = [r[1] for r in rows]
    print(f"clips {len(rows)}; picture rate {min(rates):.2f}-{max(rates):.2f}/s; worst file error {worst_file:.2f} s; "
          f"worst described error {worst_desc:.2f} s")
else:
    print("no clip to measure")
