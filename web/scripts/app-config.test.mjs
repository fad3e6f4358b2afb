// The application configuration that the desktop program compiles in.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";

const WEB = join(dirname(fileURLToPath(import.meta.url)), "..");
const config = JSON.parse(readFileSync(join(WEB, "app.config.json"), "utf8"));
const pkg = JSON.parse(readFileSync(join(WEB, "package.json"), "utf8"));

describe("application configuration", () => {
  it.each([
    ["productName", "HALVO"],
    ["version", "0.19.3"],
    ["identifier", "app.halvo.desktop"],
    ["package.name", "halvo-desktop"],
    ["package.description", "HALVO pour PC"],
  ])("%s is %s", (path, value) => {
    expect(path.split(".").reduce((o, k) => o?.[k], config)).toBe(value);
  });

  it("shares its version with the page package", () => {
    expect(pkg.version).toBe(config.version);
  });

  it("has one policy of six directives, the asset and page schemes mapped to the program's own", () => {
    const directives = config.security.csp.split("; ").map((d) => d.split(" ")[0]);
    expect(directives).toEqual(["default-src", "img-src", "media-src", "connect-src", "style-src", "font-src"]);
    const sources = Object.fromEntries(config.security.csp.split("; ").map((d) => [d.split(" ")[0], d.split(" ").slice(1)]));
    expect(sources["default-src"]).toEqual(["'self'"]);
    expect(sources["media-src"]).toEqual(expect.arrayContaining(["'self'", "halvo-asset:", "http://asset.localhost"]));
    expect(sources["img-src"]).toEqual(expect.arrayContaining(["'self'", "data:", "halvo-asset:"]));
    expect(sources["connect-src"]).toEqual(expect.arrayContaining(["'self'", "halvo:", "http://ipc.localhost"]));
    expect(sources["style-src"]).toEqual(expect.arrayContaining(["'self'", "'unsafe-inline'"]));
  });

  it("grants one local capability of 122 operations to the three windows", () => {
    expect(config.capabilities).toHaveLength(1);
    const [capability] = config.capabilities;
    expect(capability).toMatchObject({ local: true, remote: false, windows: ["main", "overlay", "sheet"] });
    expect(capability.permissions).toHaveLength(122);
  });

  it("gives the updater one manifest address, a minisign key and the passive installer mode for Windows", () => {
    const { updater } = config;
    expect(updater.endpoints).toHaveLength(1);
    expect(updater.endpoints[0]).toMatch(/^https:\/\/[^/]+\/app\/latest\.json$/);
    expect(updater.pubkey).toHaveLength(152);
    expect(Buffer.from(updater.pubkey, "base64").toString("utf8")).toMatch(/^untrusted comment: .*\n[A-Za-z0-9+/=]+\n$/);
    expect(updater.windows).toEqual({ installMode: "passive" });
    expect(updater).not.toHaveProperty("installMode");
  });
});
