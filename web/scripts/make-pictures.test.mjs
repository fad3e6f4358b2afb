import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { afterAll, describe, expect, it } from "vitest";
import { CHAMPIONS, encodePng, initialsOf, isPlainSquare, makePictures, OBJECTIVES, pngSize } from "./make-pictures.mjs";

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

  it("writes each champion's initials in light letters across its square", () => {
    const letters = (id) => {
      const bytes = readFileSync(join(root, `lol/champions/${id}.png`));
      const idat = bytes.indexOf("IDAT");
      const raw = inflateSync(bytes.subarray(idat + 4, idat + 4 + bytes.readUInt32BE(idat - 4)));
      // The middle row of the glyphs, as a string of light (1) and other (0) pixels.
      const y = 64;
      return [...Array(128).keys()].map((x) => (raw[y * 385 + 1 + x * 3] > 200 ? "1" : "0")).join("");
    };
    expect(initialsOf("MonkeyKing")).toBe("MO");
    // "AH": the bar of A and of H; "LE" and "AH" differ.
    expect(letters("Ahri")).toMatch(/1{35}/);
    expect(letters("Ahri")).not.toBe(letters("Leblanc"));
    expect(isPlainSquare(readFileSync(join(root, "lol/champions/Ahri.png")))).toBe(false);
  });

  it("replaces a plain square made before the initials, and keeps a picture with art", () => {
    const plain = encodePng(128, 128, false, (x, y) => (x < 4 || y < 4 || x > 123 || y > 123 ? [20, 24, 29] : [70, 60, 110]));
    const art = encodePng(128, 128, false, (x, y) => [x * 2, y * 2, (x * y) % 256]);
    writeFileSync(join(root, "lol/champions/Zed.png"), plain);
    writeFileSync(join(root, "lol/champions/Zoe.png"), art);
    expect(makePictures(root)).toBe(1);
    expect(isPlainSquare(readFileSync(join(root, "lol/champions/Zed.png")))).toBe(false);
    expect(readFileSync(join(root, "lol/champions/Zoe.png")).equals(art)).toBe(true);
  });

  it("keeps files of the right size and replaces the others", () => {
    writeFileSync(join(root, "lol/champions/Ahri.png"), "not a picture");
    expect(makePictures(root)).toBe(1);
    expect(inspect(join(root, "lol/champions/Ahri.png")).width).toBe(128);
  });
});
