import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The native side as the shell answers: the site request, the running version, and the updater,
// which keeps only the offer of its last check and forgets it when a check fails.
const shell = await vi.hoisted(async () => {
  const { siteUnreachable } = await import("../../shared/live/fake-bridge");
  const state = {
    site: { status: "ok", version: "0.19.3" } as unknown,
    siteFails: false,
    manifest: null as string | null, // the version the manifest offers
    manifestFails: false,
    pending: null as string | null,
    checks: 0,
    installHangs: false,
    installAnswer: null as unknown, // what a finished install answers
    logged: [] as string[],
  };
  const invoke = (cmd: string, args: Record<string, unknown>): Promise<unknown> => {
    switch (cmd) {
      case "log_event":
        state.logged.push(`${String(args.level)} ${String(args.message)}`);
        return Promise.resolve(null);
      case "plugin:app|version":
        return Promise.resolve("0.19.3");
      case "halvo_get":
        return state.siteFails ? Promise.reject(siteUnreachable()) : Promise.resolve(state.site);
      case "plugin:updater|check":
        state.checks += 1;
        state.pending = null;
        if (state.manifestFails) return Promise.reject("manifeste des mises à jour injoignable (délai dépassé)");
        state.pending = state.manifest;
        return Promise.resolve(state.manifest && { version: state.manifest, notes: "", pub_date: "" });
      case "plugin:updater|download_and_install":
        if (state.installHangs) return new Promise(() => {});
        return state.pending === args.version
          ? Promise.resolve(state.installAnswer)
          : Promise.reject(`aucune mise à jour en attente pour la version ${String(args.version)}`);
      default:
        return Promise.resolve(null);
    }
  };
  window.__HALVO__ = { invoke, listen: () => () => {} };
  return { state };
});

import { siteCache } from "../../shared/site";
import { UpdateBanner } from "./UpdateBanner";
import { UpdateButton } from "./UpdateButton";
import { T } from "./texts";
import { useUpdates } from "./use-updates";
import { statusLine } from "./versions";
import type { UpdateInfo } from "../../main/view-props";

let latest: UpdateInfo | null = null;

function UpdatesPage() {
  const updates = useUpdates("fr");
  latest = updates;
  return (
    <>
      <UpdateBanner updates={updates} hidden={false} hide={() => {}} details={() => {}} />
      <UpdateButton updates={updates} show={() => {}} />
      <p data-testid="status">{statusLine(updates, "fr")}</p>
    </>
  );
}

async function checkAgain() {
  await act(async () => latest?.check());
  await waitFor(() => expect(latest?.checking).toBe(false));
}

afterEach(cleanup);

beforeEach(() => {
  siteCache.clear();
  localStorage.clear();
  Object.assign(shell.state, {
    site: { status: "ok", version: "0.19.3" }, siteFails: false, manifest: null, manifestFails: false, pending: null,
    checks: 0, installHangs: false, installAnswer: null, logged: [],
  });
});

describe("a check that fails", () => {
  it("drops the offer on both sides: no banner, no button, nothing that would fail to install", async () => {
    shell.state.site = { status: "ok", version: "0.20.0" };
    shell.state.manifest = "0.20.0";
    const { container } = render(<UpdatesPage />);
    await waitFor(() => expect(container.querySelector("[data-update-banner]")).not.toBeNull());
    expect(latest?.installable).toBe("0.20.0");

    shell.state.manifestFails = true;
    await checkAgain();
    expect(shell.state.pending).toBeNull();
    expect(latest?.installable).toBeNull();
    expect(container.querySelector("[data-update-banner]")).toBeNull();
    expect(screen.queryByTitle(/prête à installer/)).toBeNull();
    // The site still says a newer version exists: said, without an install the shell cannot make.
    expect(screen.getByTestId("status").textContent).toBe("La version 0.20.0 est disponible.");

    // The next good check offers it again, on both sides.
    shell.state.manifestFails = false;
    await checkAgain();
    expect(shell.state.pending).toBe("0.20.0");
    expect(container.querySelector("[data-update-banner]")).not.toBeNull();
  });

  it("is not even asked for while an install runs, which would make the shell forget the offer", async () => {
    shell.state.manifest = "0.20.0";
    shell.state.installHangs = true;
    render(<UpdatesPage />);
    await waitFor(() => expect(latest?.installable).toBe("0.20.0"));
    act(() => latest?.installNow());
    const checks = shell.state.checks;
    act(() => latest?.check());
    expect(shell.state.checks).toBe(checks);
    expect(shell.state.pending).toBe("0.20.0");
  });

  it.each([
    ["the site fails after an up-to-date answer", { siteFails: true }, T.failed.fr],
    ["the manifest fails while the site says up to date", { manifestFails: true }, T.failed.fr],
    ["both fail", { siteFails: true, manifestFails: true }, T.failed.fr],
    ["nothing fails", {}, T.upToDate.fr],
  ])("never says up to date when part of it failed: %s", async (_what, second, status) => {
    render(<UpdatesPage />);
    await waitFor(() => expect(screen.getByTestId("status").textContent).toBe(T.upToDate.fr));
    Object.assign(shell.state, second);
    await checkAgain();
    expect(screen.getByTestId("status").textContent).toBe(status);
  });
});

describe("an install whose new version cannot start", () => {
  it("says so with the version still running, in the page and in the log, instead of a restart", async () => {
    shell.state.site = { status: "ok", version: "0.20.0" };
    shell.state.manifest = "0.20.0";
    shell.state.installAnswer = { restarted: false, running: "0.19.3", error: "Permission denied (os error 13)" };
    render(<UpdatesPage />);
    await waitFor(() => expect(latest?.installable).toBe("0.20.0"));
    await act(async () => latest?.installNow());
    await waitFor(() => expect(latest?.install).toEqual({ state: "restartFailed", running: "0.19.3" }));
    expect(screen.getByTestId("status").textContent).toBe(
      "La nouvelle version n'a pas pu démarrer : HALVO garde la version 0.19.3, qui tourne encore.",
    );
    expect(shell.state.logged).toContain(
      "error mise à jour : relance impossible (Permission denied (os error 13)) ; la version 0.19.3 tourne encore",
    );
  });
});
