import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { plainSearchEmojis } from "./testing/plain-search";

// Each test loads the search afresh, with the index builder counted, so no index carries over.
let builds: number;

async function freshSearch() {
  vi.resetModules();
  vi.doMock("./search-index", async (importOriginal) => {
    const original = await importOriginal<typeof import("./search-index")>();
    return {
      ...original,
      buildSearchIndex: (...args: Parameters<typeof original.buildSearchIndex>) => {
        builds++;
        return original.buildSearchIndex(...args);
      },
    };
  });
  return import("./search");
}

/** The engine's scheduling calls, held until a test runs them. */
const idle: { callback: () => void; timeout: number | undefined }[] = [];
const frames: (() => void)[] = [];

beforeEach(() => {
  builds = 0;
  idle.length = 0;
  frames.length = 0;
  vi.useFakeTimers();
  // As in WebKit by default: frames, but no idle callbacks unless a test adds them.
  vi.stubGlobal("requestIdleCallback", undefined);
  vi.stubGlobal("cancelIdleCallback", undefined);
  vi.stubGlobal("requestAnimationFrame", (callback: () => void) => frames.push(callback));
  vi.stubGlobal("cancelAnimationFrame", (handle: number) => frames.splice(handle - 1, 1, () => {}));
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.doUnmock("./search-index");
});

function stubIdleCallbacks() {
  vi.stubGlobal("requestIdleCallback", (callback: () => void, options?: { timeout?: number }) =>
    idle.push({ callback, timeout: options?.timeout }),
  );
  vi.stubGlobal("cancelIdleCallback", (handle: number) => idle.splice(handle - 1, 1, { callback: () => {}, timeout: 0 }));
}

describe("buildSearchIndexWhenIdle", () => {
  it("builds nothing until the page is idle, then once, and the first search builds nothing more", async () => {
    stubIdleCallbacks();
    const { buildSearchIndexWhenIdle, searchEmojis, SEARCH_INDEX_IDLE_TIMEOUT_MS } = await freshSearch();
    buildSearchIndexWhenIdle();
    expect(idle.map((request) => request.timeout)).toEqual([SEARCH_INDEX_IDLE_TIMEOUT_MS]);
    expect(builds).toBe(0);

    idle[0]!.callback();
    expect(builds).toBe(1);
    expect(searchEmojis("a")).toEqual(plainSearchEmojis("a"));
    expect(searchEmojis("猫")).toEqual(plainSearchEmojis("猫"));
    expect(builds).toBe(1);
  });

  it("without idle callbacks, builds in a task after the next frame", async () => {
    const { buildSearchIndexWhenIdle } = await freshSearch();
    buildSearchIndexWhenIdle();
    vi.runAllTimers();
    expect(builds).toBe(0);

    expect(frames).toHaveLength(1);
    frames[0]!();
    expect(builds).toBe(0);
    vi.runAllTimers();
    expect(builds).toBe(1);
  });

  it("leaves the build to the first search when that comes first, and the idle build then does nothing", async () => {
    stubIdleCallbacks();
    const { buildSearchIndexWhenIdle, searchEmojis } = await freshSearch();
    buildSearchIndexWhenIdle();
    expect(searchEmojis("grinning")).toHaveLength(10);
    expect(builds).toBe(1);
    idle[0]!.callback();
    expect(builds).toBe(1);
    // Once built, asking again schedules nothing.
    buildSearchIndexWhenIdle();
    expect(idle).toHaveLength(1);
  });

  it.each([
    ["an idle callback", true],
    ["a frame and its task", false],
  ])("cancelled before it runs, builds nothing (waiting for %s)", async (_, withIdleCallbacks) => {
    if (withIdleCallbacks) stubIdleCallbacks();
    const { buildSearchIndexWhenIdle, searchEmojis } = await freshSearch();
    const cancel = buildSearchIndexWhenIdle();
    if (!withIdleCallbacks) frames[0]!();
    cancel();
    for (const request of idle) request.callback();
    for (const frame of frames) frame();
    vi.runAllTimers();
    expect(builds).toBe(0);
    // The search still works, building the index itself.
    expect(searchEmojis("1f600")).toHaveLength(1);
    expect(builds).toBe(1);
  });
});
