#!/usr/bin/env python3
"""For scripts/bench-clip-times: from the relay's LOG (scripts/bench/sidecar_relay.py), how long the
sidecar took from the desktop's `stop` to its `finished`, and the longest stretch in between
without a line from it (events or standard error): what a wait kept while the sidecar is heard
has to live through.
Usage: stop_times.py LOG
"""
import json
import sys

stop = finished = None
heard = []
for line in open(sys.argv[1], errors="replace"):
    parts = line.rstrip("\n").split(" ", 2)
    if len(parts) < 2:
        continue
    wall, mark = float(parts[0]), parts[1]
    text = parts[2] if len(parts) > 2 else ""
    if mark == ">":
        try:
            if json.loads(text).get("cmd") == "stop" and stop is None:
                stop = wall
        except (ValueError, AttributeError):
            pass
        continue
    if stop is None or finished is not None:
        continue
    heard.append(wall)
    if mark == "<":
        try:
            if json.loads(text).get("event") == "finished":
                finished = wall
        except (ValueError, AttributeError):
            pass

if stop is None:
    print("stop: never sent")
    sys.exit(0)
end = finished if finished is not None else (heard[-1] if heard else stop)
gaps = [b - a for a, b in zip([stop] + heard, heard)]
longest = max(gaps) if gaps else end - stop
said = f"finished {finished - stop:.1f} s after stop" if finished is not None else "no finished"
print(f"stop: {said}; {len(heard)} lines from the sidecar meanwhile, longest silence {longest:.1f} s")
