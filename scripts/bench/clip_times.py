#!/usr/bin/env python3
"""For scripts/bench-clip-times: how far each highlight clip of a recordings folder lies from its
events, read from the clip's own pictures (the stand-in game window shows its game clock as a row
of cells, see clock_game.c) and from its description.

Per clip: the picture rate, the game time of its first picture against the first event's game
time minus BEFORE ("file error"), the description's startGameTime against the same ("described
error"), where in the clip the event's moment really shows against where it should, the game time
the clip's timeline starts at, read from its new pictures, against the same ("timeline"), and the
longest stretch of one picture repeated (a recorder whose encoder lags repeats its last picture,
and the first picture of the clip may be such an old one).
Usage: clip_times.py FOLDER BEFORE
"""
import glob
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

folder, before = sys.argv[1], float(sys.argv[2])
from clip_times_frames import frames  # noqa: E402


rows = []
for clip in sorted(glob.glob(os.path.join(folder, "HALVO_*_clip*.mp4"))):
    meta_path = clip[:-4] + ".json"
    meta = json.load(open(meta_path)) if os.path.exists(meta_path) else {}
    events = [e["gameTime"] for e in meta.get("events", []) if e.get("gameTime") is not None]
    try:
        pics = frames(clip)
    except subprocess.CalledProcessError:
        pics = []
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
    # A picture that shows a new game time was drawn at the time it shows (within a tenth of a
    # second); a picture repeated while time goes on (libobs repeats its last picture while its
    # encoder lags) shows an old one. The clip's own timeline, where it starts in game time, is
    # read from its new pictures after the first; the longest repeat is printed beside it.
    fresh = [g - (t - first_t) for (t, g), (_, before_g) in zip(pics[1:], pics) if g != before_g]
    timeline = max(fresh) - expected if fresh else None
    still, run_start = 0.0, first_t
    for (t, g), (_, before_g) in zip(pics[1:], pics):
        if g != before_g:
            run_start = t
        still = max(still, t - run_start)
    if event < first_game - 0.5:
        print(f"{os.path.basename(clip)}: its event at {event:.2f} is not in it: the clip starts at {first_game:.2f} "
              f"(startGameTime {described})")
    rows.append((os.path.basename(clip), rate, event, first_game - expected,
                 None if described is None else described - expected, shown[0] if shown else None,
                 event - first_game, timeline, still))
    print(f"{os.path.basename(clip)}: {len(pics)} pictures, {rate:.2f}/s; event {event:.2f}; first picture shows "
          f"{first_game:.2f} (want {expected:.2f}: {first_game - expected:+.2f} s); startGameTime "
          f"{'none' if described is None else f'{described:.2f}'}"
          f"{'' if described is None else f' ({described - expected:+.2f} s)'}; event shown at "
          f"{'never' if shown is None else f'{shown[0]:.2f} s into the clip'} (its picture shows it "
          f"{event - first_game:.2f} s after the first); timeline "
          f"{'unread (no new picture)' if timeline is None else f'{timeline:+.2f} s'}; longest repeated picture "
          f"{still:.2f} s")

if rows:
    worst_file = max(abs(r[3]) for r in rows)
    worst_desc = max((abs(r[4]) for r in rows if r[4] is not None), default=float("nan"))
    rates = [r[1] for r in rows]
    worst_timeline = max((abs(r[7]) for r in rows if r[7] is not None), default=float("nan"))
    print(f"clips {len(rows)}; picture rate {min(rates):.2f}-{max(rates):.2f}/s; worst file error {worst_file:.2f} s; "
          f"worst described error {worst_desc:.2f} s; worst timeline error {worst_timeline:.2f} s; longest repeated "
          f"picture {max(r[8] for r in rows):.2f} s")
else:
    print("no clip to measure")
