import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";

// French guillemets hold their text with no-break spaces, so « HALVO » never breaks across lines.
function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

describe("French guillemets", () => {
  it("are never followed or preceded by a breaking space in the page texts", () => {
    const src = join(__dirname, "..");
    const broken = sources(src).flatMap((path) =>
      readFileSync(path, "utf8")
        .split("\n")
        .map((line, i) => [line, i + 1] as const)
        .filter(([line]) => /«[ \t]|[ \t]»/.test(line))
        .map(([, n]) => `${path.slice(src.length + 1)}:${n}`),
    );
    expect(broken).toEqual([]);
  });
});
