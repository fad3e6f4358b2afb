#!/usr/bin/env node
// Runs the checks of every area file (areas/*.mjs). An argument keeps only the
// checks whose name holds it.
import { readdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import { runChecks } from "./kit.mjs";

const areas = join(import.meta.dirname, "areas");
for (const file of readdirSync(areas).filter((f) => f.endsWith(".mjs")).sort()) {
  await import(pathToFileURL(join(areas, file)).href);
}
process.exit((await runChecks(process.argv[2] ?? "")) === 0 ? 0 : 1);
