import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, jsonResponse } from "./fake-fetch.fixtures";

// The services under configurations other than the committed one: each case compiles its own
// addresses in place of the build's.

const COMMITTED_SHAPE = {
  API_BASE_URL: "https://api.example.test/emojiApi",
  OPTIMIZER_SERVICE_URL: "https://optimizer.example.test/webhook/3f2b8c1e-7d4a-4e9b-9c0f-1a2b3c4d5e6f",
  ANIMATED_GIF_BASE_URL: "https://animated.example.test",
  PREVIEW_IMAGE_BASE_URL: "https://previews.example.test",
  GIF_RESOURCE_BASE_URL: "https://gifs.example.test",
};

async function servicesConfiguredWith(overrides: Partial<typeof COMMITTED_SHAPE>) {
  vi.resetModules();
  vi.doMock("virtual:compiled-config", () => ({
    APP_VERSION: "0.1.1",
    SERVICES: { ...COMMITTED_SHAPE, ...overrides },
  }));
  // One import after the other: the first applies the queued unmock and mock before the second
  // starts. Two at once each apply the queue, and one's unmock could land after the other's mock.
  const config = await import("./config");
  const remote = await import("./remote-api");
  return { ...config, ...remote };
}

afterEach(() => {
  vi.doUnmock("virtual:compiled-config");
  vi.unstubAllGlobals();
});

describe("the API base", () => {
  it.each([
    ["no / at its end", "https://api.example.test/emojiApi"],
    ["one / at its end", "https://api.example.test/emojiApi/"],
    ["several / at its end", "https://api.example.test/emojiApi///"],
  ])("configured with %s gives exactly one / before desktop", async (_, configured) => {
    const { API_BASE_URL, apiUrl, checkForUpdate } = await servicesConfiguredWith({ API_BASE_URL: configured });
    expect(API_BASE_URL).toBe("https://api.example.test/emojiApi");
    expect(apiUrl("desktop/app/update")).toBe("https://api.example.test/emojiApi/desktop/app/update");
    const fake = installFakeFetch(jsonResponse({ code: 0, data: {} }));
    await checkForUpdate("0.1.1", "macos");
    expect(fake.requests[0]!.url).toBe("https://api.example.test/emojiApi/desktop/app/update?version=0.1.1&platform=macos");
  });
});

describe("the optimizer address", () => {
  it.each([
    ["a text parameter of its own, which the user's text replaces", "?text=old&k=1", "?text=a+b%26c&k=1"],
    ["another parameter, which stays", "?k=v", "?k=v&text=a+b%26c"],
    ["no query", "", "?text=a+b%26c"],
  ])("configured with %s", async (_, query, want) => {
    const base = COMMITTED_SHAPE.OPTIMIZER_SERVICE_URL;
    const { requestOptimizedText } = await servicesConfiguredWith({ OPTIMIZER_SERVICE_URL: base + query });
    const fake = installFakeFetch(jsonResponse({ output: "ok" }));
    await requestOptimizedText("a b&c");
    expect(fake.requests[0]!.url).toBe(base + want);
  });
});
