"""Pictures of a clip or replay file with the game time each shows (see clock_game.c)."""
import subprocess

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


