import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { afterAll, describe, expect, it } from "vitest";
import { CHAMPIONS, makePictures, OBJECTIVES, pngSize } from "./make-pictures.mjs";

const root = mkdtempSync(join(tmpdir(), "halvo-pictures-"));
afterAll(() => rmSync(root, { recursive: true, force: true }));

/** Width, height, colour type and the first pixel of a PNG made by the script. */
function inspect(path) {
  const bytes = readFileSync(path);
  const [width, height] = pngSize(bytes);
  const colourType = bytes[25];
  const idat = bytes.indexOf("IDAT");
  const length = bytes.readUInt32BE(idat - 4);
  const raw = inflateSync(bytes.subarray(idat + 4, idat + 4 + length));
  return { width, height, colourType, firstPixel: [...raw.subarray(1, 1 + (colourType === 6 ? 4 : 3))] };
}

describe("placeholder pictures", () => {
  const made = makePictures(root);

  it("makes every set with its names", () => {
    expect(made).toBe(173 + 13 + 10);
    expect(new Set(CHAMPIONS).size).toBe(173);
    expect(readdirSync(join(root, "lol/champions")).sort()).toEqual(CHAMPIONS.map((id) => `${id}.png`).sort());
    expect(readdirSync(join(root, "lol/objectifs")).sort()).toEqual(OBJECTIVES.map((n) => `${n}.png`).sort());
    expect(readdirSync(join(root, "halvo-assets/ranks"))).toHaveLength(10);
  });

  it.each([
    ["lol/champions/Fiddlesticks.png", 128, 128, 2],
    ["lol/objectifs/atakhan_v.png", 64, 64, 6],
    ["halvo-assets/ranks/iron-crest.png", 128, 78, 6],
    ["halvo-assets/ranks/challenger-crest.png", 128, 117, 6],
  ])("%s is %d × %d, colour type %d", (path, width, height, colourType) => {
    expect(inspect(join(root, path))).toMatchObject({ width, height, colourType });
  });

  it("leaves transparent corners on the pictures with transparency", () => {
    expect(inspect(join(root, "lol/objectifs/baron.png")).firstPixel[3]).toBe(0);
  });

  it("keeps files of the right size and replaces the others", () => {
    writeFileSync(join(root, "lol/champions/Ahri.png"), "not a picture");
    expect(makePictures(root)).toBe(1);
    expect(inspect(join(root, "lol/champions/Ahri.png")).width).toBe(128);
  });
});
