import { describe, expect, it } from "vitest";
import { requestStage } from "./request-stage";

describe("request stage", () => {
  it.each([
    ["asking", { data: null, loading: true }, { kind: "loading" }],
    ["every try failed", { data: null, loading: false }, { kind: "failed" }],
    ["refused with a message", { data: { status: "erreur", message: "Partie introuvable." }, loading: false }, { kind: "refused", message: "Partie introuvable." }],
    ["refused without a message", { data: { status: "erreur", message: "" }, loading: false }, { kind: "refused", message: null }],
    ["answered", { data: { status: "ok", rows: [] }, loading: false }, { kind: "ok", answer: { status: "ok", rows: [] } }],
  ])("%s", (_, state, stage) => {
    expect(requestStage(state)).toEqual(stage);
  });
});
