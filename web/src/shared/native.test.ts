import { act, renderHook } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

// The bridge must exist before the module loads: that is when the pages decide
// whether they run inside the desktop program.
const fake = vi.hoisted(() => {
  type Handler = (payload: unknown) => void;
  const state = {
    calls: [] as Array<[string, unknown]>,
    answers: new Map<string, (args: unknown) => unknown>(),
    handlers: new Map<string, Set<Handler>>(),
    /** While set, registrations complete only when released. */
    holdRegistration: null as null | Promise<void>,
  };
  window.__HALVO__ = {
    label: "sheet",
    invoke(cmd: string, args: object) {
      state.calls.push([cmd, args]);
      const answer = state.answers.get(cmd);
      try {
        return Promise.resolve(answer ? answer(args) : null);
      } catch (e) {
        return Promise.reject(e);
      }
    },
    listen(event: string, handler: Handler) {
      const add = () => {
        const set = state.handlers.get(event) ?? new Set();
        set.add(handler);
        state.handlers.set(event, set);
        return () => set.delete(handler);
      };
      return state.holdRegistration ? state.holdRegistration.then(add) : add();
    },
  };
  const emit = (event: string, payload: unknown) => state.handlers.get(event)?.forEach((h) => h(payload));
  return { state, emit };
});

import * as native from "./native";

const flush = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  fake.state.calls.length = 0;
  fake.state.answers.clear();
  fake.state.handlers.clear();
  fake.state.holdRegistration = null;
  localStorage.clear();
});

describe("inside the desktop program", () => {
  it("knows it and reads the window label", () => {
    expect(native.inDesktop).toBe(true);
    expect(native.currentWindowLabel).toBe("sheet");
  });

  it.each<[string, () => unknown, string, object]>([
    ["client_state", () => native.clientState(), "client_state", {}],
    ["champ_select", () => native.champSelect(), "champ_select", {}],
    ["set_spells", () => native.setSpells(4, 14), "set_spells", { spell1: 4, spell2: 14 }],
    ["import_runes", () => native.importRunes({ name: "HALVO Ahri", primaryStyleId: 8100, subStyleId: 8200, selectedPerkIds: [1, 2, 3, 4, 5, 6, 7, 8, 9] }), "import_runes",
      { page: { name: "HALVO Ahri", primaryStyleId: 8100, subStyleId: 8200, selectedPerkIds: [1, 2, 3, 4, 5, 6, 7, 8, 9] } }],
    ["set_tray_lang", () => native.setTrayLang("en"), "set_tray_lang", { lang: "en" }],
    ["tray_shown", () => native.trayShown(), "tray_shown", {}],
    ["set_open_with_league", () => native.setOpenWithLeague(false), "set_open_with_league", { value: false }],
    ["set_overlay_hotkey", () => native.setOverlayHotkey(192), "set_overlay_hotkey", { vk: 192 }],
    ["set_overlay_hot_rects", () => native.setOverlayHotRects([[10, 20, 30, 40]], [], [[0, 0, 5, 5]]), "set_overlay_hot_rects", { rects: [[10, 20, 30, 40]], watch: [], drawn: [[0, 0, 5, 5]] }],
    ["preview", () => native.overlayPreview(8, "loading"), "overlay_preview", { seconds: 8, context: "loading" }],
    ["preview end", () => native.overlayPreview(null, "game"), "overlay_preview", { seconds: 0, context: "game" }],
    ["preview odd seconds", () => native.overlayPreview(-2.5, "game"), "overlay_preview", { seconds: 0, context: "game" }],
    ["record_reveal without id", () => native.recordReveal(), "record_reveal", { id: null }],
    ["record_reveal with id", () => native.recordReveal("HALVO_2026"), "record_reveal", { id: "HALVO_2026" }],
    ["record_favorite", () => native.recordFavorite("a", true), "record_favorite", { id: "a", value: true }],
    ["log_event", () => native.logEvent("warn", "site : statut 503"), "log_event", { level: "warn", message: "site : statut 503" }],
    ["halvo_get", () => native.halvoGet("/api/app/tier", [["role", "mid"], ["rang", "Or"]], "fr"), "halvo_get",
      { path: "/api/app/tier", query: [["role", "mid"], ["rang", "Or"]], lang: "fr" }],
    ["diagnostic", () => native.diagnostic("en"), "diagnostic", { lang: "en" }],
  ])("%s sends its name and arguments", (_, call, cmd, args) => {
    void Promise.resolve(call()).catch(() => {});
    expect(fake.state.calls).toEqual([[cmd, args]]);
  });

  it("passes a command's error text through to the caller", async () => {
    fake.state.answers.set("import_runes", () => {
      throw "aucune page libre";
    });
    await expect(native.importRunes({ name: "HALVO", primaryStyleId: 1, subStyleId: 1, selectedPerkIds: [] })).rejects.toBe("aucune page libre");
  });

  it("swallows the failures of commands that only inform", async () => {
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    fake.state.answers.set("record_settings", () => {
      throw "invalid args `settings` for command `record_settings`";
    });
    fake.state.answers.set("set_overlay_enabled", () => {
      throw "refusé";
    });
    native.recordSettings({} as never);
    native.setOverlayEnabled(true);
    await flush();
    process.off("unhandledRejection", unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });

  it("never reads the trial draft inside the program", async () => {
    localStorage.setItem("halvo-app:essai-selection", JSON.stringify({ phase: "BAN_PICK" }));
    fake.state.answers.set("client_state", () => ({ running: false, phase: null, account: null }));
    await expect(native.clientState()).resolves.toEqual({ running: false, phase: null, account: null });
    expect(fake.state.calls.map(([c]) => c)).toEqual(["client_state"]);
  });

  it("delivers event payloads until unsubscribed", () => {
    const seen: unknown[] = [];
    const stop = native.onClientState((s) => seen.push(s));
    fake.emit("client-state", { running: true, phase: "Lobby", account: null });
    stop();
    fake.emit("client-state", { running: false, phase: null, account: null });
    expect(seen).toEqual([{ running: true, phase: "Lobby", account: null }]);
  });

  it("ignores the payload of record-library", () => {
    const handler = vi.fn();
    native.onRecordLibrary(handler);
    fake.emit("record-library", { unexpected: true });
    expect(handler).toHaveBeenCalledWith();
  });

  it("removes a handler whose unsubscribe came before its registration completed", async () => {
    let release!: () => void;
    fake.state.holdRegistration = new Promise<void>((r) => (release = r));
    const handler = vi.fn();
    const stop = native.onOverlayTab(handler);
    stop();
    release();
    await flush();
    fake.emit("overlay-tab", true);
    expect(handler).not.toHaveBeenCalled();
    expect(fake.state.handlers.get("overlay-tab")?.size ?? 0).toBe(0);
  });

  it("keeps the record status current, and keeps it when the first ask fails", async () => {
    fake.state.answers.set("record_status", () => {
      throw "indisponible";
    });
    const { result, unmount } = renderHook(() => native.useRecordStatus());
    await act(flush);
    expect(result.current).toEqual(native.INITIAL_RECORD_STATUS);
    const recording = { ...native.INITIAL_RECORD_STATUS, state: "recording", startedAt: 1_700_000_000_000, engine: "OBS · écran" };
    act(() => fake.emit("record-state", recording));
    expect(result.current).toEqual(recording);
    unmount();
    expect(fake.state.handlers.get("record-state")?.size ?? 0).toBe(0);
  });

  it("reaches the shell's own services through plugin commands", async () => {
    fake.state.answers.set("plugin:app|version", () => "0.19.3");
    fake.state.answers.set("plugin:autostart|is_enabled", () => true);
    fake.state.answers.set("plugin:updater|check", () => ({ version: "0.20.0" }));
    await native.windowAction("hide");
    expect(await native.appVersion()).toBe("0.19.3");
    expect(await native.autostartEnabled()).toBe(true);
    await native.setAutostart(false);
    await native.openExternal("https://example.org/a b");
    const offer = await native.checkForUpdate();
    expect(offer?.version).toBe("0.20.0");
    expect(fake.state.calls).toEqual([
      ["plugin:window|hide", {}],
      ["plugin:app|version", {}],
      ["plugin:autostart|is_enabled", {}],
      ["plugin:autostart|disable", {}],
      ["plugin:opener|open_url", { url: "https://example.org/a b" }],
      ["plugin:updater|check", { timeout: 30_000 }],
    ]);
  });

  it("reports install progress while the update installs", async () => {
    fake.state.answers.set("plugin:updater|check", () => ({ version: "0.20.0" }));
    fake.state.answers.set("plugin:updater|download_and_install", () => {
      fake.emit("plugin:updater|progress", { event: "Started", contentLength: 100 });
      fake.emit("plugin:updater|progress", { event: "Progress", chunkLength: 60 });
      fake.emit("plugin:updater|progress", { event: "Finished" });
      return null;
    });
    const offer = await native.checkForUpdate();
    const reports: unknown[] = [];
    await offer!.downloadAndInstall((r) => reports.push(r));
    expect(reports).toEqual([
      { event: "Started", contentLength: 100 },
      { event: "Progress", chunkLength: 60 },
      { event: "Finished" },
    ]);
    expect(fake.state.handlers.get("plugin:updater|progress")?.size ?? 0).toBe(0);
  });

  it("turns a local path into an asset address", () => {
    expect(native.fileAddress("/home/jo/Vidéos/HALVO/a b#1.mp4")).toBe(
      "halvo-asset://localhost/%2Fhome%2Fjo%2FVid%C3%A9os%2FHALVO%2Fa%20b%231.mp4",
    );
  });
});
