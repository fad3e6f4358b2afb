// The browser test kit: built pages served from 127.0.0.1 under the program's
// content security policy, Debian's Chromium, a stand-in for the desktop
// shell's bridge answering from a per-test table, the product's web interface
// answered from Node fixtures, and the outside picture and data services
// answered from small fixtures. Area files register checks with `check`; the
// runner (run.mjs) runs them all and prints "N passed, N failed".
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { DEFAULT_COMMANDS, DEFAULT_STORAGE, outsideAnswer, siteAnswer } from "./fixtures.mjs";

export const WEB = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const CHROMIUM = process.env.HALVO_CHROMIUM ?? "/usr/bin/chromium";
const FLAGS = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
];
/** Where screenshots go for a person to look at; HALVO_SHOTS overrides it. */
export const SHOTS = resolve(process.env.HALVO_SHOTS ?? join(tmpdir(), "halvo-browser-shots"));
/** Generous: eight builds and test runs may share this machine. */
export const WAIT = { timeout: 15_000 };

// ---- the checks -------------------------------------------------------------

const registered = [];

/** Registers a check: body(kit) runs in a fresh browser context. */
export function check(name, body) {
  registered.push({ name, body });
}

export function expect(cond, message) {
  if (!cond) throw new Error(message);
}

// ---- markers of the command table -------------------------------------------

/** The command fails with this text, and the code the shell sets beside it when given. */
export const reject = (text, code) => ({ __kit: "reject", text, code });
/** A `site` answer: the request never reached the site, failed as the shell fails it. */
export const SITE_UNREACHABLE = { reject: "site injoignable", code: "unreachable" };
/** The command stays unanswered until the test settles it with `settle`. */
export const pending = () => ({ __kit: "pending" });

// Runs in the page before its scripts. Answers each command from the table,
// records every call in order, keeps pending calls for the test to settle, and
// lets the test emit the native events.
function fakeShell({ label, commands }) {
  // Rejects as the shell's bridge does: a failure with a code comes as an Error
  // carrying it, whose message is the text; any other as its plain text.
  const failure = (text, code) => (code ? Object.assign(new Error(text), { code }) : text);
  const handlers = new Map();
  const kit = { calls: [], pending: [], commands };
  window.__kit = kit;
  kit.emit = (event, payload) => (handlers.get(event) ?? []).slice().forEach((h) => h(payload));
  kit.settle = (cmd, outcome) => {
    const i = kit.pending.findIndex((p) => p.cmd === cmd);
    if (i < 0) return false;
    const [p] = kit.pending.splice(i, 1);
    if (outcome && outcome.__kit === "reject") p.reject(failure(outcome.text, outcome.code));
    else p.resolve(outcome);
    return true;
  };
  window.__HALVO__ = {
    label,
    invoke(cmd, args) {
      kit.calls.push([cmd, args]);
      if (cmd === "halvo_get" && !(cmd in commands)) {
        return window.__kitSite(args.path, args.query, args.lang).then((o) =>
          o.reject !== undefined ? Promise.reject(failure(o.reject, o.code)) : o.value,
        );
      }
      const answer = kit.commands[cmd];
      if (answer && answer.__kit === "reject") return Promise.reject(failure(answer.text, answer.code));
      if (answer && answer.__kit === "pending") {
        return new Promise((resolve, reject) => kit.pending.push({ cmd, resolve, reject }));
      }
      return Promise.resolve(answer === undefined ? null : structuredClone(answer));
    },
    // Chromium cannot load the program's own file protocol: local files come
    // from the test origin, where a check serves them (see `serveFile`).
    fileAddress(path) {
      return `/kit-file/${encodeURIComponent(path)}`;
    },
    listen(event, handler) {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () => handlers.set(event, (handlers.get(event) ?? []).filter((h) => h !== handler));
    },
  };
}

// Seeds local storage once per test: a reload keeps what the page wrote since.
function seedStorage(entries) {
  if (sessionStorage.getItem("__kit-seeded")) return;
  sessionStorage.setItem("__kit-seeded", "1");
  for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, JSON.stringify(value));
}

// ---- pages --------------------------------------------------------------------

/** The commands the page sent, in order, as [name, args]. */
export const calls = (page) => page.evaluate(() => window.__kit.calls);
export const commandNames = async (page) => (await calls(page)).map(([c]) => c);
/** Emits a native event to the page, as the shell would. */
export const emit = (page, event, payload) => page.evaluate(([e, p]) => window.__kit.emit(e, p), [event, payload]);

/** Settles the oldest pending call of a command with a value or `reject(text, code?)`. */
export async function settle(page, cmd, outcome) {
  await page.waitForFunction((c) => window.__kit.pending.some((p) => p.cmd === c), cmd, WAIT);
  await page.evaluate(([c, o]) => window.__kit.settle(c, o), [cmd, outcome ?? null]);
}

/** Waits until the page sent the command (with args matching `test`, when given). */
export async function sent(page, cmd, test = null) {
  await page.waitForFunction(
    ([c, t]) => window.__kit.calls.some(([n, a]) => n === c && (!t || Object.entries(t).every(([k, v]) => JSON.stringify(a?.[k]) === JSON.stringify(v)))),
    [cmd, test],
    WAIT,
  );
}

/**
 * Lets the page run what React scheduled after a render (effects, timers set
 * by effects). React's scheduler posts messages, which Playwright's clock
 * leaves alone, so two message round trips are enough even with the clock.
 */
export async function settleEffects(page) {
  for (let i = 0; i < 2; i++) {
    await page.evaluate(() => new Promise((done) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done();
      channel.port2.postMessage(0);
    }));
  }
}

/** Replaces what the stand-in bridge answers to a command from now on. */
export const answer = (page, cmd, outcome) =>
  page.evaluate(([c, o]) => {
    window.__kit.commands[c] = o;
  }, [cmd, outcome]);

/**
 * Serves a local file's bytes at the address the stand-in bridge gives it
 * (ranges included, as a video element asks for them), each answer held back
 * until the `until` promise settles.
 */
export async function serveFile(page, path, bytes, { contentType = "video/mp4", until = null } = {}) {
  const address = `/kit-file/${encodeURIComponent(path)}`;
  await page.route((url) => url.pathname === address, async (route) => {
    await until;
    const range = /bytes=(\d+)-(\d*)/.exec(route.request().headers().range ?? "");
    if (!range) return route.fulfill({ status: 200, contentType, headers: { "accept-ranges": "bytes" }, body: bytes });
    const start = Number(range[1]);
    const end = range[2] ? Math.min(Number(range[2]), bytes.length - 1) : bytes.length - 1;
    return route.fulfill({
      status: 206,
      contentType,
      headers: { "accept-ranges": "bytes", "content-range": `bytes ${start}-${end}/${bytes.length}` },
      body: bytes.subarray(start, end + 1),
    });
  });
}

export function storageOf(page) {
  return page.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
}

/** The smallest text on screen, in CSS pixels as drawn (its font size times the scale it is drawn at). */
export function smallestText() {
  const scaleOf = (e) => {
    let scale = 1;
    for (let a = e; a; a = a.parentElement) {
      const m = getComputedStyle(a).transform.match(/^matrix\(([^,]+),\s*([^,]+)/);
      if (m) scale *= Math.hypot(Number(m[1]), Number(m[2]));
    }
    return scale;
  };
  let least = { size: Infinity, text: "" };
  for (const e of document.body.querySelectorAll("*")) {
    const own = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
    if (!own || e.getBoundingClientRect().height === 0) continue;
    const size = parseFloat(getComputedStyle(e).fontSize) * scaleOf(e);
    if (size < least.size) least = { size, text: e.textContent.trim().slice(0, 30) };
  }
  return least;
}

export async function screenshot(page, name, options = {}) {
  mkdirSync(SHOTS, { recursive: true });
  const path = join(SHOTS, `${name}.png`);
  await page.screenshot({ path, ...options });
  return path;
}

// Runs in the page before its scripts: the engine says the window is hidden
// until window.__kitShow() (what a hidden start looks like to the page).
function hiddenWindow() {
  let state = "hidden";
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
  Object.defineProperty(document, "hidden", { configurable: true, get: () => state === "hidden" });
  window.__kitShow = () => {
    state = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
  };
}

/** Shows the window of a page opened with `hidden`. */
export const showWindow = (page) => page.evaluate(() => window.__kitShow());

// ---- serving --------------------------------------------------------------------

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
  ".mp4": "video/mp4",
  ".webm": "video/webm",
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

// ---- the run ------------------------------------------------------------------------

async function runOne(browser, origin, { name, body }) {
  const contexts = [];
  const problems = [];
  const kit = {
    origin,
    problems,
    /**
     * Opens a page of the build. label: the window label, or null for a plain
     * browser (no bridge); commands: entries over DEFAULT_COMMANDS; site(path,
     * query, lang) → answer, or a failure {reject: text, code?} (SITE_UNREACHABLE), over the fixtures; storage:
     * local-storage entries (JSON values) seeded once, over DEFAULT_STORAGE; clock: install
     * Playwright's clock before the page loads ({paused: true}: and stop it); locale: the browser's language;
     * scale: the device pixel ratio; outside(url) → a fulfilment, "abort" (no network), or null for the
     * fixtures' answer, asked on every request to the outside services; hidden: the page loads in a
     * hidden window (document.visibilityState "hidden") until the test calls `showWindow`.
     */
    async open(path, { label = "main", commands = {}, site = null, storage = {}, clock = false, locale = "en-US", viewport, scale = 1, outside = null, hidden = false } = {}) {
      const context = await browser.newContext({ locale, viewport: viewport ?? { width: 1320, height: 840 }, deviceScaleFactor: scale });
      contexts.push(context);
      // A closed network: our own server answers, and the outside services
      // from fixtures; anything else is refused.
      await context.route((url) => url.origin !== origin, (route) => {
        const url = route.request().url();
        const over = outside?.(url) ?? null;
        if (over === "abort") return route.abort("internetdisconnected");
        const answer = over ?? outsideAnswer(url);
        return answer ? route.fulfill(answer) : route.abort();
      });
      const page = await context.newPage();
      page.on("pageerror", (e) => problems.push(`page error: ${e.message}`));
      page.on("console", (m) => {
        // Refused outside requests (web fonts, missing fixtures) are expected.
        if (m.type() === "error" && !/Failed to load resource|ERR_FAILED|net::/.test(m.text())) problems.push(`console: ${m.text()}`);
      });
      await page.exposeFunction("__kitSite", async (p, q, lang) => {
        const query = Object.fromEntries(q ?? []);
        const answer = (site && (await site(p, query, lang))) ?? siteAnswer(p, query, lang);
        const failed = answer && "reject" in answer && Object.keys(answer).every((k) => k === "reject" || k === "code");
        return failed ? answer : { value: answer };
      });
      await page.addInitScript(seedStorage, { ...DEFAULT_STORAGE, ...storage });
      if (label !== null) await page.addInitScript(fakeShell, { label, commands: { ...DEFAULT_COMMANDS, ...commands } });
      if (hidden) await page.addInitScript(hiddenWindow);
      if (clock) {
        await page.clock.install(typeof clock === "object" ? { time: clock.time } : {});
        // A paused clock moves only when the test says so, from the first timer on.
        if (clock.paused) await page.clock.pauseAt((clock.time ?? Date.now()) + 1_000);
      }
      await page.goto(origin + path);
      return page;
    },
    /** Fails the check when a page logged an error or threw. */
    clean() {
      expect(problems.length === 0, problems.join("\n"));
    },
  };
  try {
    await body(kit);
    console.log(`ok    ${name}`);
    return null;
  } catch (e) {
    console.log(`FAIL  ${name}\n      ${String(e?.message ?? e).split("\n").join("\n      ")}`);
    return e;
  } finally {
    for (const c of contexts) await c.close().catch(() => {});
  }
}

/** Runs every registered check whose name holds `filter`; returns the number of failures. */
export async function runChecks(filter = "") {
  const results = [];
  let server;
  let browser;
  try {
    const root = builtFolder();
    const config = JSON.parse(readFileSync(join(WEB, "app.config.json"), "utf8"));
    server = await serve(root, config.security.csp);
    const origin = `http://127.0.0.1:${server.address().port}`;
    browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: FLAGS });
    for (const entry of registered) {
      if (filter && !entry.name.includes(filter)) continue;
      results.push(await runOne(browser, origin, entry));
    }
  } catch (e) {
    results.push(e);
    console.log(`FAIL  set-up\n      ${e?.stack ?? e}`);
  } finally {
    await browser?.close().catch(() => {});
    server?.close();
    for (const dir of temporary) rmSync(dir, { recursive: true, force: true });
  }
  const failed = results.filter((e) => e).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  return failed;
}
