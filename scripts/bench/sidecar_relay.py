#!/usr/bin/env python3
"""For scripts/bench-clip-times: runs the sidecar PROGRAM ARGS... between the desktop and it, and
writes each line the desktop sends it and each line it answers, with the wall-clock time it passed,
to LOG ("> " for commands, "< " for events, "! " for its standard error, which also goes to ERRLOG
and on: the lines that show it alive while it stops).
Usage: sidecar_relay.py LOG ERRLOG PROGRAM [ARGS...]
"""
import os
import subprocess
import sys
import threading
import time

log_path, err_path, program = sys.argv[1], sys.argv[2], sys.argv[3:]
log = open(log_path, "a", buffering=1)
lock = threading.Lock()
child = subprocess.Popen(program, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def note(mark, line):
    with lock:
        log.write(f"{time.time():.3f} {mark} {line.decode(errors='replace').rstrip()}\n")


def commands():
    for line in sys.stdin.buffer:
        note(">", line)
        try:
            child.stdin.write(line)
            child.stdin.flush()
        except BrokenPipeError:
            break
    try:
        child.stdin.close()
    except BrokenPipeError:
        pass


def errors():
    with open(err_path, "ab") as err:
        for line in child.stderr:
            err.write(line)
            err.flush()
            note("!", line)
            sys.stderr.buffer.write(line)
            sys.stderr.buffer.flush()


threading.Thread(target=commands, daemon=True).start()
reader = threading.Thread(target=errors, daemon=True)
reader.start()
for line in child.stdout:
    note("<", line)
    sys.stdout.buffer.write(line)
    sys.stdout.buffer.flush()
code = child.wait()
reader.join()
os._exit(code if code >= 0 else 128 - code)
