import { describe, expect, it, vi } from "vitest";
import * as native from "./native";

// No bridge: a plain browser during development.
describe("outside the desktop program", () => {
  it("knows it and takes the main window's label", () => {
    expect(native.inDesktop).toBe(false);
    expect(native.currentWindowLabel).toBe("main");
  });

  it.each<[string, () => Promise<unknown>, unknown]>([
    ["client_state", () => native.clientState(), { running: false, phase: null, account: null }],
    ["hud_settings", () => native.hudSettings(), null],
    ["record_status", () => native.recordStatus(), native.INITIAL_RECORD_STATUS],
    ["record_pick_folder", () => native.recordPickFolder(), null],
    ["diagnostic", () => native.diagnostic("fr"), ""],
    ["open_logs", () => native.openLogs(), null],
    ["app_paths", () => native.appPaths(), { data: null, logs: null }],
    ["app version", () => native.appVersion(), "dev"],
    ["autostart", () => native.autostartEnabled(), false],
    ["updater", () => native.checkForUpdate(), null],
  ])("%s has a harmless answer", async (_, call, expected) => {
    await expect(call()).resolves.toEqual(expected);
  });

  it.each<[string, () => Promise<unknown>]>([
    ["copy_text", () => native.copyText("x")],
    ["live_game", () => native.liveGame()],
    ["record_library", () => native.recordLibrary()],
    ["champ_select without a trial draft", () => native.champSelect()],
  ])("%s rejects", async (_, call) => {
    await expect(call()).rejects.toBe("hors application");
  });

  it("stands in for champion select with a stored trial draft", async () => {
    const draft = { localPlayerCellId: 2, myTeam: [], theirTeam: [], bans: { mine: [], theirs: [] } };
    localStorage.setItem("halvo-app:essai-selection", JSON.stringify(draft));
    await expect(native.clientState()).resolves.toEqual({ running: true, phase: "ChampSelect", account: null });
    await expect(native.champSelect()).resolves.toEqual(draft);
    localStorage.clear();
  });

  it("sends nothing and subscribes to nothing", () => {
    expect(() => {
      native.setTrayLang("fr");
      native.recordToggle();
      native.logEvent("error", "x");
      native.onClientState(() => {})();
    }).not.toThrow();
  });

  it("opens external links in a new tab without an opener", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await native.openExternal("https://example.org/");
    expect(open).toHaveBeenCalledWith("https://example.org/", "_blank", "noopener,noreferrer");
  });
});
