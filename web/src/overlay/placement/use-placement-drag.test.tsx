import { act, fireEvent, render } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultOverlaySettings } from "../../shared/overlay-settings";
import { DRAGGABLE_ATTR, usePlacementDrag } from "./use-placement-drag";

// A widget with its grip, as the hover toolbar shows it; the grip can go away in the middle of a drag
// (its widget hidden by the scoreboard, the overlay hidden).
let showGrip: (on: boolean) => void = () => {};
const grabs: boolean[] = [];
const changes: unknown[] = [];

function Page() {
  const container = useRef<HTMLDivElement>(null);
  const [grip, setGrip] = useState(true);
  showGrip = setGrip;
  const { handlers } = usePlacementDrag({
    container,
    settings: defaultOverlaySettings(),
    hud: null,
    onChange: (change) => changes.push(change),
    onGrab: (on) => grabs.push(on),
  });
  return (
    <div ref={container} id="frame">
      <div {...{ [DRAGGABLE_ATTR]: "pace" }}>{grip && <button type="button" id="grip" {...handlers("pace")} />}</div>
    </div>
  );
}

// The test document knows no pointer events: they come as mouse events with a pointer id.
if (typeof window.PointerEvent === "undefined") {
  class TestPointerEvent extends MouseEvent {
    pointerId: number;
    constructor(type: string, init: PointerEventInit = {}) {
      super(type, init);
      this.pointerId = init.pointerId ?? 1;
    }
  }
  window.PointerEvent = TestPointerEvent as unknown as typeof PointerEvent;
}

beforeEach(() => {
  grabs.length = 0;
  changes.length = 0;
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(
    () => ({ x: 0, y: 0, left: 0, top: 0, width: 1920, height: 1080, right: 1920, bottom: 1080, toJSON: () => ({}) }) as DOMRect,
  );
});
afterEach(() => vi.restoreAllMocks());

// While the page says it grabs, the overlay takes every click over the whole game: the grab must end
// with the button's release however it comes, never outlive the drag.
describe("the grab of a drag", () => {
  const cases: { name: string; between: () => void; release: () => void }[] = [
    { name: "released on the grip", between: () => {}, release: () => fireEvent.pointerUp(document.getElementById("grip")!) },
    { name: "the grip gone, then released", between: () => act(() => showGrip(false)), release: () => fireEvent.pointerUp(document.body) },
    { name: "the pointer's capture lost", between: () => {}, release: () => fireEvent(document, new Event("lostpointercapture", { bubbles: true })) },
  ];
  for (const c of cases) {
    it(`ends once: ${c.name}`, () => {
      render(<Page />);
      fireEvent.pointerDown(document.getElementById("grip")!, { button: 0, clientX: 100, clientY: 100 });
      expect(grabs).toEqual([true]);
      c.between();
      expect(grabs).toEqual([true]);
      c.release();
      expect(grabs).toEqual([true, false]);
      // A later release hears nothing of a drag that ended.
      fireEvent.pointerUp(document.body);
      expect(grabs).toEqual([true, false]);
    });
  }

  it("ends with the page", () => {
    const page = render(<Page />);
    fireEvent.pointerDown(document.getElementById("grip")!, { button: 0, clientX: 100, clientY: 100 });
    page.unmount();
    expect(grabs).toEqual([true, false]);
  });

  it("stores the place the widget was carried to", () => {
    render(<Page />);
    const grip = document.getElementById("grip")!;
    fireEvent.pointerDown(grip, { button: 0, clientX: 100, clientY: 100 });
    fireEvent.pointerMove(grip, { clientX: 400, clientY: 300 });
    act(() => showGrip(false));
    fireEvent.pointerUp(document.body);
    expect(changes).toHaveLength(1);
  });
});
