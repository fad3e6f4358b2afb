// The overlay page in its two windows.
import { check, commandNames, emit, expect, sent, WAIT } from "../kit.mjs";

check("overlay page in the sheet window shows the sheet and closes it", async (kit) => {
  const page = await kit.open("/overlay.html", { label: "sheet" });
  await page.locator("[data-sheet-visible]").waitFor({ state: "attached", ...WAIT });
  await emit(page, "sheet-state", { visible: true, game: false, other: false });
  await page.getByRole("button", { name: "Close" }).click();
  await sent(page, "set_overlay_sheet", { value: false });
  kit.clean();
});

check("overlay page in the overlay window is transparent and follows overlay-state", async (kit) => {
  const page = await kit.open("/overlay.html", { label: "overlay" });
  await page.locator("[data-overlay-mode]").waitFor({ state: "attached", ...WAIT });
  const background = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  expect(background === "rgba(0, 0, 0, 0)", `body background ${background}`);
  await emit(page, "overlay-state", { visible: true, tab: false, key: false, preview: true, panel: false, sheet: false, edit: false, over: -1, mode: "loading" });
  await page.locator('[data-overlay-mode="loading"]').waitFor({ state: "attached", ...WAIT });
  expect(!(await commandNames(page)).includes("set_tray_lang"), "the overlay must not drive the tray");
  kit.clean();
});
