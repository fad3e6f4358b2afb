// Runs before every page test file: waits for the page (waitFor, findBy…) get the limit the test
// configuration sets for a slow machine instead of the testing library's one second.
import { configure } from "@testing-library/dom";
import { inject } from "vitest";

declare module "vitest" {
  export interface ProvidedContext {
    waitLimit: number;
  }
}

configure({ asyncUtilTimeout: inject("waitLimit") });
