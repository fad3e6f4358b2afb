// The main window's frame: start-up, title bar, language, navigation.
import { calls, check, emit, expect, sent, WAIT } from "../kit.mjs";

check("main window starts, shows the client phase and pushes its settings", async (kit) => {
  const page = await kit.open("/index.html");
  await page.getByText("Dans le salon").first().waitFor(WAIT);
  await page.getByText("HALVO", { exact: true }).first().waitFor(WAIT);
  for (const cmd of ["client_state", "set_open_with_league", "set_tray_lang", "record_settings", "record_status"]) await sent(page, cmd);
  const args = Object.fromEntries(await calls(page));
  expect(args.set_open_with_league.value === true, "open-with-League should default to true");
  expect(args.record_settings.settings.capture === "highlights", "record_settings should carry the defaults");
  // The account's French locale wins over the English browser while no language is stored.
  await sent(page, "set_tray_lang", { lang: "fr" });
  expect((await page.getAttribute("html", "lang")) === "fr", "document language should be fr");
  kit.clean();
});

check("main window follows client-state events and hides itself to the tray", async (kit) => {
  const page = await kit.open("/index.html");
  await page.getByText("Dans le salon").first().waitFor(WAIT);
  await emit(page, "client-state", { running: false, phase: null, account: null });
  // The account's language stays once the account is gone.
  await page.getByText("League fermé").first().waitFor(WAIT);
  await page.getByRole("button", { name: "Fermer dans la barre des tâches" }).click();
  await sent(page, "plugin:window|hide");
  kit.clean();
});

check("a stored language is used and sent to the tray", async (kit) => {
  const page = await kit.open("/index.html", { storage: { "halvo-app:langue": "en" } });
  await page.getByText("In the lobby").first().waitFor(WAIT);
  await sent(page, "set_tray_lang", { lang: "en" });
  kit.clean();
});

check("in a plain browser the main window loads harmlessly", async (kit) => {
  const page = await kit.open("/index.html", { label: null });
  await page.getByText("League closed").first().waitFor(WAIT);
  expect((await page.getByRole("button", { name: "Close to the taskbar" }).count()) === 0, "no window buttons outside the program");
  kit.clean();
});
