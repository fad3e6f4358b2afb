// Runs before every page test file: waits for the page (waitFor, findBy…) get the limit the test
// configuration sets for a slow machine instead of the testing library's one second, and what a
// test rendered is unmounted after it. Without test globals the testing library does not unmount
// on its own: a hook left mounted at a file's end may still render once an answer it waited for
// comes, after the page environment is gone ("window is not defined", seen on a two-core machine).
import { configure } from "@testing-library/dom";
import { cleanup } from "@testing-library/react";
import { afterEach, inject } from "vitest";

declare module "vitest" {
  export interface ProvidedContext {
    waitLimit: number;
  }
}

configure({ asyncUtilTimeout: inject("waitLimit") });

afterEach(cleanup);
