import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Art, ChampionIcon, ItemIcon, RankEmblem } from "./Picture";
import { ScoreBar } from "./Charts";
import { ScoreRing } from "./ScoreRing";
import { blockContextMenu } from "./context-menu";
import { radarGeometry, scoreBarFill, trendPath, trendPoints } from "./chart-geometry";
import { championIconPath, rankCrestPath } from "../images";
import { LangProvider } from "../texts";

describe("pictures", () => {
  it("shows the first two letters of a champion whose icon is missing, for good", () => {
    render(<ChampionIcon id="Zaahen" name="Zaahen" />);
    const img = screen.getByRole("img", { name: "Zaahen" });
    expect(img.getAttribute("src")).toBe("/lol/champions/Zaahen.png");
    fireEvent.error(img);
    expect(screen.queryByRole("img")).toBeNull();
    expect(screen.getByTitle("Zaahen").textContent).toBe("Za");
  });

  it.each([
    ["Grand Maître", "grandmaster"],
    ["Maître", "master"],
    ["Maître+", "master"],
    ["Émeraude II", "emerald"],
    ["Or IV", "gold"],
    ["Orange", null],
    ["Non classé", null],
    ["", null],
  ])("rank %s has the %s crest", (rank, tier) => {
    expect(rankCrestPath(rank)).toBe(tier ? `/halvo-assets/ranks/${tier}-crest.png` : null);
  });

  // The engine draws a broken-picture square for an image that fails: none may stay on screen.
  it.each([
    ["a backdrop is left out", () => <Art src="/splash.jpg" data-testid="art" />, ""],
    ["a backdrop gives way to the view's placeholder", () => <Art src="/splash.jpg" placeholder={<i>aurore</i>} />, "<i>aurore</i>"],
    ["an item shows an empty slot", () => <ItemIcon item={3031} />, '<span class="inline-block rounded bg-surface-2"></span>'],
    ["a crest is left out", () => <RankEmblem rank="Or IV" />, '<span class="inline-flex items-center justify-center"></span>'],
  ])("a picture that fails: %s", (_, make, after) => {
    const { container } = render(make());
    fireEvent.error(container.querySelector("img")!);
    expect(container.querySelector("img")).toBeNull();
    expect(container.innerHTML).toBe(after);
  });

  it("draws no crest for an unknown rank", () => {
    const { container } = render(<RankEmblem rank="Inconnu" />);
    expect(container.querySelector("img")).toBeNull();
  });

  it("stores the static data's FiddleSticks under its file name", () => {
    expect(championIconPath("FiddleSticks")).toBe("/lol/champions/Fiddlesticks.png");
  });
});

describe("score bar", () => {
  it.each([
    [0, 2, "bg-loss"],
    [49, 49, "bg-loss"],
    [50, 50, "bg-primary"],
    [130, 100, "bg-primary"],
  ])("score %d fills %d %% in %s", (score, fill, colour) => {
    expect(scoreBarFill(score)).toBe(fill);
    const { container } = render(<ScoreBar label="Vision" score={score} />);
    const bar = container.querySelector<HTMLElement>(".grow-x")!;
    expect(bar.style.width).toBe(`${fill}%`);
    expect(bar.className).toContain(colour);
  });
});

describe("trend curve", () => {
  it("needs two values", () => {
    expect(trendPoints([5], 2)).toEqual([]);
    expect(trendPath([])).toBe("");
  });

  it("draws two equal values flat at the bottom third", () => {
    expect(trendPath(trendPoints([7, 7], 2))).toBe("M0.0,36.0 C33.3,36.0 166.7,36.0 200.0,36.0");
  });

  it("smooths over the neighbours before placing the points", () => {
    // smoothing 1: [ (0+10)/2, (0+10+0)/3, (10+0)/2 ] = [5, 3.33, 5]
    const points = trendPoints([0, 10, 0], 1);
    expect(points.map((p) => [p.x, Math.round(p.y * 10) / 10])).toEqual([
      [0, 6],
      [100, 36],
      [200, 6],
    ]);
  });
});

describe("radar chart", () => {
  it("puts the first axis above the centre and the others clockwise at 72° steps", () => {
    const axes = [100, 100, 100, 100, 100].map((score, i) => ({ label: `A${i}`, score }));
    const g = radarGeometry(axes, 220);
    expect(g.R).toBe(64);
    expect(g.labels[0].x).toBeCloseTo(110);
    expect(g.labels[0].y).toBeCloseTo(110 - 1.28 * 64);
    const angle = (p: { x: number; y: number }) => (Math.atan2(p.y - 110, p.x - 110) * 180) / Math.PI;
    expect(angle(g.spokes[1]) - angle(g.spokes[0])).toBeCloseTo(72);
    expect(g.spokes[1].x).toBeGreaterThan(110);
  });

  it("clamps scores to the rings", () => {
    const g = radarGeometry([{ label: "a", score: 150 }, { label: "b", score: -20 }, { label: "c", score: 50 }], 220);
    expect(g.scores[0].y).toBeCloseTo(110 - 64);
    expect(g.scores[1]).toEqual({ x: 110, y: 110 });
    expect(Math.hypot(g.scores[2].x - 110, g.scores[2].y - 110)).toBeCloseTo(32);
  });
});

describe("context menu", () => {
  blockContextMenu();
  it.each([
    ["<input />", "input", false],
    ["<textarea></textarea>", "textarea", false],
    ['<div contenteditable="true"><b>x</b></div>', "b", false],
    ['<div contenteditable="false"><span>x</span></div>', "span", true],
    ["<p>texte</p>", "p", true],
  ])("%s: menu blocked %s", (html, selector, blocked) => {
    document.body.innerHTML = html;
    const target = document.body.querySelector(selector)!;
    const event = new MouseEvent("contextmenu", { bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(blocked);
  });
});

describe("score ring", () => {
  it.each([
    [49.6, "50", "En retrait", "tier-c", "fr"],
    [101, "101", "Hors norme", "tier-s", "fr"],
    [-3, "-3", "En difficulté", "loss", "fr"],
    [49.6, "50", "Below par", "tier-c", "en"],
    [80, "80", "Excellent", "primary", "en"],
  ] as const)("%d shows %s with the band %s as its tooltip", (score, shown, label, colour, lang) => {
    const { container } = render(<LangProvider lang={lang}><ScoreRing score={score} /></LangProvider>);
    const ring = container.querySelector("[data-score-band]")!;
    expect(ring.textContent).toBe(shown);
    expect(ring.getAttribute("title")).toBe(label);
    expect(ring.getAttribute("data-score-band")).toBe(colour);
  });

  it("never draws less than 4 % of the circle", () => {
    const { container } = render(<ScoreRing score={0} stroke={3} />);
    const arc = container.querySelectorAll("circle")[1];
    const [filled, circle] = arc.getAttribute("stroke-dasharray")!.split(" ").map(Number);
    expect(filled / circle).toBeCloseTo(0.04, 3);
  });
});
