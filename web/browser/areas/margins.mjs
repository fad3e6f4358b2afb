// The main window's views at its smallest size: each keeps the page margins
// of the content area, as a player sees them at 1040 px.
import { check, expect, WAIT } from "../kit.mjs";

const SMALLEST = { width: 1040, height: 680 };
const LISTING = { folder: "C:\\Users\\alice\\Videos\\HALVO", usedBytes: 0, items: [], games: [] };

/** How far from the window's edges the view's texts start and end, in pixels. */
function textInsets() {
  let left = Infinity;
  let right = Infinity;
  const main = document.querySelector("main[data-content]");
  for (const e of main.querySelectorAll("*")) {
    const own = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
    const box = e.getBoundingClientRect();
    if (!own || box.width === 0) continue;
    left = Math.min(left, box.left);
    right = Math.min(right, window.innerWidth - box.right);
  }
  return { left: Math.round(left), right: Math.round(right) };
}

const VIEWS = {
  home: "[data-page=home] [data-match-card]",
  review: "[data-match-review]",
  champions: "[data-page=tier-list] h1",
  clips: "[data-view-body=clips] h1",
};

check("every view keeps its page margins at the smallest window width", async (kit) => {
  const page = await kit.open("/index.html", { viewport: SMALLEST, commands: { record_library: LISTING } });
  for (const [view, ready] of Object.entries(VIEWS)) {
    await page.locator(`[data-nav="${view}"]`).click();
    await page.locator(`main[data-content="${view}"] ${ready}`).first().waitFor(WAIT);
    const at = await page.evaluate(textInsets);
    expect(at.left >= 16 && at.right >= 16, `${view}: its texts reach ${at.left} px from the left edge and ${at.right} px from the right one`);
  }
  kit.clean();
});
