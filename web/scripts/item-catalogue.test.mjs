import { describe, expect, it } from "vitest";
import { catalogueOf } from "./item-catalogue.mjs";

// Three entries as the publisher's French item document writes them.
const DOCUMENT = {
  type: "item",
  version: "16.23.1",
  basic: { name: "", gold: { base: 0, total: 0 } },
  data: {
    3031: {
      name: "Lame d'infini",
      description: "<mainText>…</mainText>",
      from: ["1038", "1037", "1018"],
      into: [],
      gold: { base: 725, purchasable: true, total: 3500, sell: 2450 },
      maps: { 11: true, 12: true },
    },
    1001: { name: "Bottes", into: ["3006", "3047"], gold: { base: 300, purchasable: true, total: 300, sell: 210 } },
    223031: { name: "Lame d'infini", from: [], gold: { base: 2500, purchasable: true, total: 2500, sell: 1750 } },
    7050: { name: "", gold: { base: 0, purchasable: false, total: 0, sell: 0 } },
  },
};

describe("item catalogue maker", () => {
  it("keeps name, recipe, full price and last step, in numeric order", () => {
    const out = catalogueOf(DOCUMENT);
    expect(out.partial).toBe(false);
    expect(out.version).toBe("16.23.1");
    expect(Object.keys(out.items)).toEqual(["1001", "3031", "7050", "223031"]);
    expect(out.items["3031"]).toEqual({ name: "Lame d'infini", from: ["1038", "1037", "1018"], total: 3500, combine: 725 });
    expect(out.items["1001"].from).toEqual([]);
    expect(out.items["7050"].name).toBe("");
  });

  it.each([
    [null, /data/],
    [{ data: [] }, /data/],
    [{ data: { 3031: { name: "x" } } }, /3031 : prix illisible/],
    [{ data: { abc: { gold: { base: 1, total: 1 } } } }, /abc/],
  ])("refuses %j with its reason", (doc, reason) => {
    expect(() => catalogueOf(doc)).toThrow(reason);
  });
});
