// The build's output as the program serves it.
import { check, expect } from "../kit.mjs";

check("both entry documents and the picture sets are at the output root", async ({ origin }) => {
  for (const path of ["/index.html", "/overlay.html", "/lol/champions/Ahri.png", "/lol/objectifs/baron.png",
    "/lol/objectifs/LISEZMOI.md", "/halvo-assets/ranks/challenger-crest.png"]) {
    const response = await fetch(origin + path);
    expect(response.status === 200, `${path}: status ${response.status}`);
  }
});
