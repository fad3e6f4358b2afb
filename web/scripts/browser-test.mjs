#!/usr/bin/env node
// Loads the built pages in Chromium, served from 127.0.0.1 under the program's
// content security policy, with a stand-in for the desktop shell's bridge, and
// checks that they start and talk to the native side as they should.
// The built folder comes from HALVO_WEB_DIST, else a fresh build in a temporary folder.
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const WEB = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const CHROMIUM = process.env.HALVO_CHROMIUM ?? "/usr/bin/chromium";
const FLAGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];

const temporary = [];
function tempDir(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  temporary.push(dir);
  return dir;
}

function builtFolder() {
  if (process.env.HALVO_WEB_DIST) return resolve(process.env.HALVO_WEB_DIST);
  const out = tempDir("halvo-web-");
  const run = spawnSync("npm", ["run", "--silent", "build", "--", "--outDir", out, "--emptyOutDir", "--logLevel", "warn"], {
    cwd: WEB,
    stdio: "inherit",
  });
  if (run.status !== 0) throw new Error("the page build failed");
  return out;
}

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".md": "text/markdown; charset=utf-8",
};

function serve(root, csp) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, "http://127.0.0.1").pathname);
    const file = resolve(root, "." + path);
    let ok = file.startsWith(root + sep);
    try {
      ok &&= statSync(file).isFile();
    } catch {
      ok = false;
    }
    if (!ok) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      "content-type": TYPES[extname(file)] ?? "application/octet-stream",
      "content-security-policy": csp,
    });
    res.end(readFileSync(file));
  });
  return new Promise((ok) => server.listen(0, "127.0.0.1", () => ok(server)));
}

// Runs in the page before its scripts: records every command, answers a few,
// and lets the test emit native events.
function fakeShell({ label, answers }) {
  const handlers = new Map();
  window.__calls = [];
  window.__emit = (event, payload) => (handlers.get(event) ?? []).forEach((h) => h(payload));
  window.__HALVO__ = {
    label,
    invoke(cmd, args) {
      window.__calls.push([cmd, args]);
      return cmd in answers ? Promise.resolve(answers[cmd]) : Promise.resolve(null);
    },
    listen(event, handler) {
      const list = handlers.get(event) ?? [];
      list.push(handler);
      handlers.set(event, list);
      return () => handlers.set(event, (handlers.get(event) ?? []).filter((h) => h !== handler));
    },
  };
}

const account = { gameName: "Alice", tagLine: "EUW", region: "EUW1", locale: "fr_FR", icon: 29, level: 120 };
const ANSWERS = {
  client_state: { running: true, phase: "Lobby", account },
  record_status: { state: "idle", startedAt: null, manual: false, note: "", clips: 0, keptFull: false, detail: "", engine: "" },
};

const results = [];
async function check(name, body) {
  try {
    await body();
    results.push([name, null]);
    console.log(`ok    ${name}`);
  } catch (e) {
    results.push([name, e]);
    console.log(`FAIL  ${name}\n      ${String(e?.message ?? e).split("\n").join("\n      ")}`);
  }
}

function expect(cond, message) {
  if (!cond) throw new Error(message);
}

const calls = (page) => page.evaluate(() => window.__calls);
const commandNames = async (page) => (await calls(page)).map(([c]) => c);

async function main() {
  const root = builtFolder();
  const config = JSON.parse(readFileSync(join(WEB, "app.config.json"), "utf8"));
  const server = await serve(root, config.security.csp);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const context = await chromium.launchPersistentContext(tempDir("halvo-chromium-"), {
    executablePath: CHROMIUM,
    headless: true,
    args: FLAGS,
    locale: "en-US",
  });
  // A closed network: nothing but our own server answers.
  await context.route((url) => url.origin !== origin, (route) => route.abort());

  async function open(path, shell) {
    const page = await context.newPage();
    const problems = [];
    page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
    page.on("console", (m) => {
      // Aborted outside requests (web fonts) are expected on a closed network.
      if (m.type() === "error" && !/Failed to load resource|ERR_FAILED/.test(m.text())) problems.push(`console: ${m.text()}`);
    });
    if (shell) await page.addInitScript(fakeShell, shell);
    await page.goto(origin + path);
    return { page, problems };
  }

  try {
    await check("both entry documents and the picture sets are at the output root", async () => {
      for (const path of ["/index.html", "/overlay.html", "/lol/champions/Ahri.png", "/lol/objectifs/baron.png",
        "/lol/objectifs/LISEZMOI.md", "/halvo-assets/ranks/challenger-crest.png"]) {
        const response = await fetch(origin + path);
        expect(response.status === 200, `${path}: status ${response.status}`);
      }
    });

    await check("main window starts, shows the client phase and pushes its settings", async () => {
      const { page, problems } = await open("/index.html", { label: "main", answers: ANSWERS });
      await page.getByText("Dans le salon").waitFor({ timeout: 10_000 });
      await page.getByText("HALVO", { exact: true }).waitFor();
      const sent = await calls(page);
      const names = sent.map(([c]) => c);
      for (const cmd of ["client_state", "set_open_with_league", "set_tray_lang", "record_settings", "record_status"]) {
        expect(names.includes(cmd), `${cmd} was not called: ${names.join(", ")}`);
      }
      const args = Object.fromEntries(sent);
      expect(args.set_open_with_league.value === true, "open-with-League should default to true");
      expect(args.record_settings.settings.capture === "highlights", "record_settings should carry the defaults");
      // The account's French locale wins over the English browser while no language is stored.
      expect(sent.some(([c, a]) => c === "set_tray_lang" && a.lang === "fr"), "tray language should follow the account");
      expect((await page.getAttribute("html", "lang")) === "fr", "document language should be fr");
      expect(problems.length === 0, problems.join("\n"));
      await page.close();
    });

    await check("main window follows client-state events and hides itself to the tray", async () => {
      const { page, problems } = await open("/index.html", { label: "main", answers: ANSWERS });
      await page.getByText("Dans le salon").waitFor({ timeout: 10_000 });
      await page.evaluate(() => window.__emit("client-state", { running: false, phase: null, account: null }));
      // The account's language stays once the account is gone.
      await page.getByText("League fermé").waitFor();
      await page.getByRole("button", { name: "Fermer dans la barre des tâches" }).click();
      await page.waitForFunction(() => window.__calls.some(([c]) => c === "plugin:window|hide"));
      expect(problems.length === 0, problems.join("\n"));
      await page.close();
    });

    await check("a stored language is used and sent to the tray", async () => {
      const { page } = await open("/index.html", { label: "main", answers: ANSWERS });
      await page.evaluate(() => localStorage.setItem("halvo-app:langue", '"en"'));
      await page.reload();
      await page.getByText("In the lobby").waitFor({ timeout: 10_000 });
      const sent = await calls(page);
      expect(sent.some(([c, a]) => c === "set_tray_lang" && a.lang === "en"), "tray language should be en");
      await page.evaluate(() => localStorage.clear());
      await page.close();
    });

    await check("overlay page in the sheet window shows the sheet and closes it", async () => {
      const { page, problems } = await open("/overlay.html", { label: "sheet", answers: ANSWERS });
      await page.locator("[data-sheet-visible]").waitFor({ timeout: 10_000 });
      await page.getByRole("button", { name: "Close" }).click();
      const sent = await calls(page);
      expect(sent.some(([c, a]) => c === "set_overlay_sheet" && a.value === false), "set_overlay_sheet false not sent");
      expect(problems.length === 0, problems.join("\n"));
      await page.close();
    });

    await check("overlay page in the overlay window is transparent and follows overlay-state", async () => {
      const { page, problems } = await open("/overlay.html", { label: "overlay", answers: ANSWERS });
      await page.locator("[data-overlay-mode]").waitFor({ state: "attached", timeout: 10_000 });
      const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      expect(background === "rgba(0, 0, 0, 0)", `body background ${background}`);
      await page.evaluate(() =>
        window.__emit("overlay-state", { visible: true, tab: false, key: false, preview: true, panel: false, sheet: false, edit: false, over: -1, mode: "loading" }),
      );
      await page.locator('[data-overlay-mode="loading"]').waitFor({ state: "attached" });
      expect(!(await commandNames(page)).includes("set_tray_lang"), "the overlay must not drive the tray");
      expect(problems.length === 0, problems.join("\n"));
      await page.close();
    });

    await check("in a plain browser the main window loads harmlessly", async () => {
      const { page, problems } = await open("/index.html", null);
      await page.getByText("League closed").waitFor({ timeout: 10_000 });
      expect((await page.getByRole("button", { name: "Close to the taskbar" }).count()) === 0, "no window buttons outside the program");
      expect(problems.length === 0, problems.join("\n"));
      await page.close();
    });
  } finally {
    await context.close();
    server.close();
  }
}

try {
  await main();
} catch (e) {
  results.push(["set-up", e]);
  console.log(`FAIL  set-up\n      ${e?.stack ?? e}`);
} finally {
  for (const dir of temporary) rmSync(dir, { recursive: true, force: true });
}
const failed = results.filter(([, e]) => e).length;
console.log(`${results.length - failed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
