#!/usr/bin/env node
// Makes the pages' item catalogue (src/shared/item-catalogue.json) from the
// publisher's French item document of the data version the pages follow:
//   node scripts/item-catalogue.mjs item.json > src/shared/item-catalogue.json
// Not run by the build: the catalogue changes with the data version only.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

/** The catalogue of an item document; throws with the reason on a document it cannot read. */
export function catalogueOf(doc) {
  const data = doc?.data;
  if (typeof data !== "object" || data === null || Array.isArray(data)) {
    throw new Error("document d'objets illisible : pas de membre « data »");
  }
  const items = {};
  for (const [id, entry] of Object.entries(data)) {
    if (!/^\d+$/.test(id)) throw new Error(`objet « ${id} » : identifiant non numérique`);
    const gold = entry?.gold;
    if (!Number.isFinite(gold?.total) || !Number.isFinite(gold?.base)) throw new Error(`objet ${id} : prix illisible`);
    const from = Array.isArray(entry.from) ? entry.from.map(String) : [];
    items[id] = { name: typeof entry.name === "string" ? entry.name : "", from, total: gold.total, combine: gold.base };
  }
  // Numeric order, so that a new version's catalogue reads as a clean diff.
  const sorted = Object.fromEntries(Object.entries(items).sort(([a], [b]) => Number(a) - Number(b)));
  return { partial: false, version: typeof doc.version === "string" ? doc.version : null, items: sorted };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const file = process.argv[2];
  if (!file) {
    console.error("usage: item-catalogue.mjs <item.json>");
    process.exit(2);
  }
  try {
    process.stdout.write(JSON.stringify(catalogueOf(JSON.parse(readFileSync(file, "utf8"))), null, 1) + "\n");
  } catch (e) {
    console.error(String(e?.message ?? e));
    process.exit(1);
  }
}
