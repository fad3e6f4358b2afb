import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { CLIP_SECONDS, makeClips, WELCOME_CLIPS } from "./make-clips.mjs";

const root = mkdtempSync(join(tmpdir(), "halvo-clips-"));
afterAll(() => rmSync(root, { recursive: true, force: true }));

function streams(path) {
  const run = spawnSync("ffprobe", ["-v", "error", "-show_entries", "stream=codec_type,codec_name:format=duration", "-of", "json", path], { encoding: "utf8" });
  return JSON.parse(run.stdout);
}

describe("placeholder welcome clips", () => {
  const made = makeClips(root);

  it("makes one WebM and two MP4 test patterns, muted, named as placeholders", () => {
    expect(made).toBe(3);
    expect(readdirSync(join(root, "halvo-assets/ouverture")).sort()).toEqual(["provisoire-mire-1.webm", "provisoire-mire-2.mp4", "provisoire-mire-3.mp4"]);
    const codecs = WELCOME_CLIPS.map(([address]) => {
      const info = streams(join(root, address));
      expect(Number(info.format.duration)).toBeCloseTo(CLIP_SECONDS, 0);
      return info.streams.map((s) => `${s.codec_type}:${s.codec_name}`);
    });
    expect(codecs).toEqual([["video:vp8"], ["video:h264"], ["video:h264"]]);
  });

  it("leaves existing clips alone", () => {
    expect(makeClips(root)).toBe(0);
  });
});
