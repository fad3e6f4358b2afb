import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { resolve } from "node:path";

// Modules every page needs go to one "shared" chunk that both documents preload;
// the framework-service faces under src/shared/services stay separate chunks,
// fetched on first use.
const sharedModule = /node_modules[\\/]|src[\\/]shared[\\/](?!services[\\/])/;

const testLimit = 60_000;

export default defineConfig({
  plugins: [react(), tailwindcss()],
  // The development server of the desktop program's development builds.
  server: { host: "127.0.0.1", port: 3230, strictPort: true },
  build: {
    target: "es2022",
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: {
        main: resolve(import.meta.dirname, "index.html"),
        overlay: resolve(import.meta.dirname, "overlay.html"),
      },
      output: {
        entryFileNames: "assets/[name]-[hash:8].js",
        chunkFileNames: "assets/[name]-[hash:8].js",
        assetFileNames: "assets/[name]-[hash:8][extname]",
        codeSplitting: {
          groups: [{ name: "shared", test: sharedModule }],
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "scripts/**/*.test.mjs"],
    // One time limit for every page test, fitted to a loaded or two-core machine where a test may
    // take many times what it takes on a quiet one: a test and its hooks get all of it, a wait for
    // the page inside a test half (so that a wait that gives up still reports what it waited for).
    // A test that truly hangs still fails.
    testTimeout: testLimit,
    hookTimeout: testLimit,
    provide: { waitLimit: testLimit / 2 },
    setupFiles: ["src/test-setup.ts"],
  },
});
