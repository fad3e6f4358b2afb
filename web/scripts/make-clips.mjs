#!/usr/bin/env node
// Makes the three built-in welcome videos: short, muted test-pattern clips
// that stand in for the publisher's videos, which cannot be fetched here.
// Their addresses are the default of the build setting
// VITE_HALVO_WELCOME_VIDEOS (addresses separated by commas). Files that
// already exist are left alone.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, renameSync, rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const PUBLIC = join(dirname(fileURLToPath(import.meta.url)), "..", "public");

/** Address, test pattern and encoder arguments of each clip. */
export const WELCOME_CLIPS = [
  ["/halvo-assets/ouverture/provisoire-mire-1.webm", "testsrc2", ["-c:v", "libvpx", "-b:v", "200k", "-deadline", "realtime", "-cpu-used", "8"]],
  ["/halvo-assets/ouverture/provisoire-mire-2.mp4", "smptebars", ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-movflags", "+faststart"]],
  ["/halvo-assets/ouverture/provisoire-mire-3.mp4", "testsrc", ["-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-movflags", "+faststart"]],
];

export const CLIP_SECONDS = 4;

export function makeClips(root = PUBLIC) {
  let made = 0;
  for (const [address, pattern, codec] of WELCOME_CLIPS) {
    const path = join(root, address);
    if (existsSync(path)) continue;
    mkdirSync(dirname(path), { recursive: true });
    // Written beside under another name, so that a cut run never leaves half a clip.
    const partial = path.replace(/(\.\w+)$/, ".partiel$1");
    const run = spawnSync("ffmpeg", [
      "-hide_banner", "-loglevel", "error", "-y",
      "-f", "lavfi", "-i", `${pattern}=size=640x360:rate=25`,
      "-t", String(CLIP_SECONDS), "-an", ...codec, partial,
    ], { stdio: ["ignore", "inherit", "inherit"] });
    if (run.error || run.status !== 0) {
      rmSync(partial, { force: true });
      throw new Error(`ffmpeg could not make ${address}${run.error ? `: ${run.error.message}` : ""}`);
    }
    renameSync(partial, path);
    made++;
  }
  return made;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const made = makeClips(process.argv[2] ?? PUBLIC);
  if (made > 0) console.log(`placeholder welcome clips: ${made} written`);
}
