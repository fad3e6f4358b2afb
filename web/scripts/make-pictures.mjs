#!/usr/bin/env node
// Makes the picture sets the pages expect, as plain placeholder PNGs with the
// right names and sizes: the publisher's own pictures cannot be fetched here.
// Files that already exist with the right size are left alone.
import { mkdirSync, readFileSync, existsSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync, inflateSync } from "node:zlib";

const PUBLIC = join(dirname(fileURLToPath(import.meta.url)), "..", "public");

export const CHAMPIONS = `Aatrox Ahri Akali Akshan Alistar Ambessa Amumu Anivia Annie Aphelios Ashe
AurelionSol Aurora Azir Bard Belveth Blitzcrank Brand Braum Briar Caitlyn Camille Cassiopeia Chogath
Corki Darius Diana DrMundo Draven Ekko Elise Evelynn Ezreal Fiddlesticks Fiora Fizz Galio Gangplank
Garen Gnar Gragas Graves Gwen Hecarim Heimerdinger Hwei Illaoi Irelia Ivern Janna JarvanIV Jax Jayce
Jhin Jinx KSante Kaisa Kalista Karma Karthus Kassadin Katarina Kayle Kayn Kennen Khazix Kindred Kled
KogMaw Leblanc LeeSin Leona Lillia Lissandra Locke Lucian Lulu Lux Malphite Malzahar Maokai MasterYi
Mel Milio MissFortune MonkeyKing Mordekaiser Morgana Naafiri Nami Nasus Nautilus Neeko Nidalee Nilah
Nocturne Nunu Olaf Orianna Ornn Pantheon Poppy Pyke Qiyana Quinn Rakan Rammus RekSai Rell Renata
Renekton Rengar Riven Rumble Ryze Samira Sejuani Senna Seraphine Sett Shaco Shen Shyvana Singed Sion
Sivir Skarner Smolder Sona Soraka Swain Sylas Syndra TahmKench Taliyah Talon Taric Teemo Thresh
Tristana Trundle Tryndamere TwistedFate Twitch Udyr Urgot Varus Vayne Veigar Velkoz Vex Vi Viego
Viktor Vladimir Volibear Warwick Xayah Xerath XinZhao Yasuo Yone Yorick Yunara Yuumi Zaahen Zac Zed
Zeri Ziggs Zilean Zoe Zyra`.split(/\s+/);

export const OBJECTIVES = [
  "atakhan_v", "baron", "dragon_chemtech", "dragon_cloud", "dragon_elder", "dragon_hextech",
  "dragon_infernal", "dragon_mountain", "dragon_ocean", "grub", "inhibitor", "riftherald", "tower",
];

// Crests grow taller with the tier, as the real ones do: 78 to 117 pixels.
export const RANK_HEIGHTS = {
  iron: 78, bronze: 82, silver: 86, gold: 90, platinum: 94,
  emerald: 98, diamond: 102, master: 108, grandmaster: 112, challenger: 117,
};

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** A PNG of width × height; pixel(x, y) gives [r, g, b] or [r, g, b, a]. */
export function encodePng(width, height, alpha, pixel) {
  const channels = alpha ? 4 : 3;
  const raw = Buffer.alloc((width * channels + 1) * height);
  let o = 0;
  for (let y = 0; y < height; y++) {
    raw[o++] = 0; // no filter
    for (let x = 0; x < width; x++) {
      const p = pixel(x, y);
      for (let c = 0; c < channels; c++) raw[o++] = p[c];
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = alpha ? 6 : 2; // RGBA or RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** Width and height of a PNG file, or null when it is not one. */
export function pngSize(bytes) {
  if (bytes.length < 24 || bytes.toString("ascii", 12, 16) !== "IHDR") return null;
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// A steady colour per name, so that neighbouring placeholders differ.
function hue(name) {
  let h = 0;
  for (const ch of name) h = (h * 31 + ch.charCodeAt(0)) >>> 0;
  return h % 360;
}

function rgb(h, s, l) {
  const k = (n) => (n + h / 30) % 12;
  const a = s * Math.min(l, 1 - l);
  const f = (n) => l - a * Math.max(-1, Math.min(k(n) - 3, Math.min(9 - k(n), 1)));
  return [Math.round(255 * f(0)), Math.round(255 * f(8)), Math.round(255 * f(4))];
}

// Capital letters five pixels wide and seven high, one string of five bits per row.
const GLYPHS = {
  A: "01110 10001 10001 11111 10001 10001 10001", B: "11110 10001 10001 11110 10001 10001 11110",
  C: "01110 10001 10000 10000 10000 10001 01110", D: "11110 10001 10001 10001 10001 10001 11110",
  E: "11111 10000 10000 11110 10000 10000 11111", F: "11111 10000 10000 11110 10000 10000 10000",
  G: "01110 10001 10000 10111 10001 10001 01111", H: "10001 10001 10001 11111 10001 10001 10001",
  I: "01110 00100 00100 00100 00100 00100 01110", J: "00111 00010 00010 00010 00010 10010 01100",
  K: "10001 10010 10100 11000 10100 10010 10001", L: "10000 10000 10000 10000 10000 10000 11111",
  M: "10001 11011 10101 10101 10001 10001 10001", N: "10001 10001 11001 10101 10011 10001 10001",
  O: "01110 10001 10001 10001 10001 10001 01110", P: "11110 10001 10001 11110 10000 10000 10000",
  Q: "01110 10001 10001 10001 10101 10010 01101", R: "11110 10001 10001 11110 10100 10010 10001",
  S: "01111 10000 10000 01110 00001 00001 11110", T: "11111 00100 00100 00100 00100 00100 00100",
  U: "10001 10001 10001 10001 10001 10001 01110", V: "10001 10001 10001 10001 10001 01010 00100",
  W: "10001 10001 10001 10101 10101 10101 01010", X: "10001 10001 01010 00100 01010 10001 10001",
  Y: "10001 10001 01010 00100 00100 00100 00100", Z: "11111 00001 00010 00100 01000 10000 11111",
};
const GLYPH_SCALE = 7;
const LETTERS = [236, 239, 243];

/** The two capitals a champion's placeholder shows, as its pictures' badges do: "Ah" → "AH". */
export const initialsOf = (id) => id.slice(0, 2).toUpperCase();

/** Whether (x, y) of a 128-pixel square falls on the initials drawn in its middle. */
function onInitials(initials, x, y) {
  const width = 5 * GLYPH_SCALE;
  const gap = GLYPH_SCALE;
  const left = Math.floor((128 - (initials.length * width + (initials.length - 1) * gap)) / 2);
  const top = Math.floor((128 - 7 * GLYPH_SCALE) / 2);
  const row = Math.floor((y - top) / GLYPH_SCALE);
  if (row < 0 || row > 6) return false;
  const i = Math.floor((x - left) / (width + gap));
  const column = Math.floor((x - left - i * (width + gap)) / GLYPH_SCALE);
  if (i < 0 || i >= initials.length || column < 0 || column > 4 || x < left) return false;
  return GLYPHS[initials[i]]?.split(" ")[row][column] === "1";
}

/**
 * True for a plain square of one colour inside its frame, as this script made
 * them before they carried initials: those are made again, real art never is.
 */
export function isPlainSquare(bytes) {
  const size = pngSize(bytes);
  if (!size || size[0] !== 128 || size[1] !== 128 || bytes[25] !== 2) return false;
  const idat = bytes.indexOf("IDAT");
  if (idat < 0 || bytes.indexOf("IDAT", idat + 4) >= 0) return false;
  let raw;
  try {
    raw = inflateSync(bytes.subarray(idat + 4, idat + 4 + bytes.readUInt32BE(idat - 4)));
  } catch {
    return false;
  }
  if (raw.length !== (128 * 3 + 1) * 128) return false;
  const at = (x, y) => raw.readUIntBE(y * (128 * 3 + 1) + 1 + x * 3, 3);
  const inside = at(4, 4);
  for (let y = 4; y < 124; y++) {
    if (raw[y * (128 * 3 + 1)] !== 0) return false;
    for (let x = 4; x < 124; x++) if (at(x, y) !== inside) return false;
  }
  return true;
}

function write(path, width, height, alpha, pixel, outdated = () => false) {
  if (existsSync(path)) {
    const bytes = readFileSync(path);
    const size = pngSize(bytes);
    if (size && size[0] === width && size[1] === height && !outdated(bytes)) return false;
  }
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, encodePng(width, height, alpha, pixel));
  return true;
}

export function makePictures(root = PUBLIC) {
  let made = 0;
  for (const id of CHAMPIONS) {
    const [r, g, b] = rgb(hue(id), 0.35, 0.32);
    const frame = (x, y) => x < 4 || y < 4 || x > 123 || y > 123;
    // The initials tell one champion from another where no art can be had.
    const initials = initialsOf(id);
    made += write(
      join(root, "lol/champions", `${id}.png`), 128, 128, false,
      (x, y) => (frame(x, y) ? [20, 24, 29] : onInitials(initials, x, y) ? LETTERS : [r, g, b]),
      isPlainSquare,
    );
  }
  for (const name of OBJECTIVES) {
    const [r, g, b] = rgb(hue(name), 0.6, 0.55);
    made += write(join(root, "lol/objectifs", `${name}.png`), 64, 64, true, (x, y) => {
      const inside = (x - 31.5) ** 2 + (y - 31.5) ** 2 <= 26 ** 2;
      return inside ? [r, g, b, 255] : [0, 0, 0, 0];
    });
  }
  for (const [tier, height] of Object.entries(RANK_HEIGHTS)) {
    const [r, g, b] = rgb(hue(tier), 0.45, 0.5);
    made += write(join(root, "halvo-assets/ranks", `${tier}-crest.png`), 128, height, true, (x, y) => {
      // A crest-like shield: full width at the top, narrowing to a point.
      const half = 56 * (1 - Math.max(0, (y - height * 0.55) / (height * 0.45)));
      return Math.abs(x - 63.5) <= half ? [r, g, b, 255] : [0, 0, 0, 0];
    });
  }
  return made;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const made = makePictures(process.argv[2] ?? PUBLIC);
  if (made > 0) console.log(`placeholder pictures: ${made} written`);
}
