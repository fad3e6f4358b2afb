#!/usr/bin/env python3
"""For scripts/bench-clip-times: what each replay-buffer file of a sidecar recording holds against
the save that asked for it. Per `saved` answer (in the relay's log, see sidecar_relay.py), paired
with the latest save asked before it (the desktop asks one at a time; libobs folds saves asked
before it carried out the pending one): the game time at the request, how late the answer came, the
game times the file's first and last pictures show and the last one's against the request ("end
error"); taking the file to end at the request, how far each new picture (one showing a game time
the previous did not) lies from its place on that timeline ("new pictures", a file that ends at the
request gives about 0); the longest stretch of one picture repeated; the video, sound and container
durations.
Usage: replay_times.py RELAYLOG KEPTFOLDER T0 RATE
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import clip_times_frames  # noqa: E402

log_path, kept, t0, rate = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])


def game_time(wall):
    return (wall - t0) * rate


def durations(path):
    out = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration:format=duration",
                          "-of", "json", path], capture_output=True, text=True).stdout
    info = json.loads(out or "{}")
    streams = {s.get("codec_type"): float(s.get("duration", "nan")) for s in info.get("streams", [])}
    return streams.get("video"), streams.get("audio"), float(info.get("format", {}).get("duration", "nan"))


saves, answers = [], []
for line in open(log_path):
    wall, mark, text = line.split(" ", 2)
    try:
        message = json.loads(text)
    except ValueError:
        continue
    if mark == ">" and message.get("cmd") == "save":
        saves.append(float(wall))
    elif mark == "<" and message.get("event") == "saved":
        answers.append((float(wall), message.get("path", ""), message.get("save"), len(message.get("repeats") or [])))

pending = list(saves)
for wall, path, number, repeats in answers:
    # libobs folds saves asked before it carried out the pending one: the file ends at the latest.
    asked_before = [t for t in pending if t <= wall]
    pending = [t for t in pending if t > wall]
    asked = asked_before[-1] if asked_before else None
    if isinstance(number, int) and 1 <= number <= len(saves):
        asked = saves[number - 1]
        print(f"{os.path.basename(path) or 'no file'}: answers save {number}; {repeats} stretches of one picture repeated named")
    name = os.path.basename(path)
    if not name:
        print(f"save {number}: answered without a file")
        continue
    copy = os.path.join(kept, name)
    if not os.path.isfile(copy):
        print(f"{name}: not kept")
        continue
    try:
        pics = clip_times_frames.frames(copy)
    except subprocess.CalledProcessError:
        pics = []
    if not pics:
        print(f"{name}: no pictures (unreadable)")
        continue
    video, audio, container = durations(copy)
    request = game_time(asked) if asked is not None else float("nan")
    end = pics[-1][0]
    fresh = [g - (request - (end - t)) for (t, g), (_, before) in zip(pics[1:], pics) if g != before]
    still, run_start = 0.0, pics[0][0]
    for (t, g), (_, before) in zip(pics[1:], pics):
        if g != before:
            run_start = t
        still = max(still, t - run_start)
    placed = f"{min(fresh):+.2f}..{max(fresh):+.2f} s ({len(fresh)})" if fresh else "none"
    print(f"{name}: asked at game {request:.2f}, answered {wall - (asked or wall):.2f} s later; pictures "
          f"{pics[0][1]:.2f}..{pics[-1][1]:.2f}; end error {pics[-1][1] - request:+.2f} s; new pictures {placed}; "
          f"longest repeated picture {still:.2f} s; video {video:.2f} s, sound {audio:.2f} s, container {container:.2f} s")
