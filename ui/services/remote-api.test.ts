import { afterEach, describe, expect, it, vi } from "vitest";
import { MAX_SHOWN_TEXT_LENGTH } from "./bounded-fetch";
import { API_BASE_URL, OPTIMIZER_SERVICE_URL } from "./config";
import { installFakeFetch, jsonResponse } from "./fake-fetch.fixtures";
import {
  API_ERROR,
  EMPTY_OUTPUT,
  MAX_OUTPUT_LENGTH,
  OUTPUT_TOO_LONG,
  apiUrl,
  checkForUpdate,
  requestApi,
  requestOptimizedText,
} from "./remote-api";

afterEach(() => {
  vi.unstubAllGlobals();
});

// The web view's own text for a body that is not JSON, whatever the engine words it as.
async function parseErrorOf(body: string): Promise<string> {
  return new Response(body).json().then(
    () => "",
    (error: Error) => error.message,
  );
}

describe("apiUrl", () => {
  it.each([
    ["/desktop/app/update", "a path with its leading /"],
    ["desktop/app/update", "a path without one"],
  ])("puts exactly one / between the base and %s", (path) => {
    expect(apiUrl(path)).toBe(`${API_BASE_URL}/desktop/app/update`);
  });
});

describe("requestApi", () => {
  it.each([
    ["the payload of code 0", jsonResponse({ code: 0, msg: "", data: { a: 1 } }), { a: 1 }],
    ["a payload of null", jsonResponse({ code: 0, data: null }), null],
    ["nothing when data is absent", jsonResponse({ code: 0 }), undefined],
    ["the payload of status 299", jsonResponse({ code: 0, data: "x" }, 299), "x"],
  ])("answers %s", async (_, response, want) => {
    installFakeFetch(response);
    await expect(requestApi("/p", {})).resolves.toEqual(want);
  });

  it.each([
    ["code 1 with an empty msg", { code: 1, msg: "" }, API_ERROR],
    ["code 1 without msg", { code: 1 }, API_ERROR],
    ["code 1 with a msg that is no text", { code: 1, msg: 7 }, API_ERROR],
    ["code 1 with a msg", { code: 1, msg: "版本号无效" }, "版本号无效"],
    ["code given as the text 0", { code: "0", data: { hasUpdate: false } }, API_ERROR],
    ["code absent", { data: {} }, API_ERROR],
    ["code null", { code: null, msg: "服务维护中" }, "服务维护中"],
    ["an envelope that is null", null, API_ERROR],
    ["an envelope that is a number", 0, API_ERROR],
    ["an envelope that is a list", [0], API_ERROR],
  ])("fails for %s with the right message", async (_, body, message) => {
    installFakeFetch(jsonResponse(body));
    await expect(requestApi("/p", {})).rejects.toThrow(new Error(message));
  });

  it.each([300, 404, 500, 502, 503])("fails with network_%i without reading the body", async (status) => {
    const fake = installFakeFetch(jsonResponse({ code: 0, data: "never read" }, status));
    await expect(requestApi("/p", {})).rejects.toThrow(new Error(`network_${status}`));
    expect(fake.responses[0]!.bodyUsed).toBe(false);
  });

  it("fails with the web view's parse error when a 200 body is not JSON", async () => {
    installFakeFetch(new Response("<html>502 Bad Gateway</html>", { status: 200 }));
    const failure = requestApi("/p", {});
    await expect(failure).rejects.toThrow(SyntaxError);
    await expect(failure).rejects.toThrow(await parseErrorOf("<html>502 Bad Gateway</html>"));
  });

  it("fails with the web view's own error when no response arrives", async () => {
    const refused = new TypeError("Failed to fetch");
    installFakeFetch(() => Promise.reject(refused));
    await expect(requestApi("/p", {})).rejects.toBe(refused);
  });

  it("sends JSON's content type unless init names another, in any letter case", async () => {
    const fake = installFakeFetch(() => jsonResponse({ code: 0 }));
    await requestApi("a", { method: "POST", body: "{}" });
    await requestApi("b", { headers: { "content-type": "text/plain", "X-Trace": "1" } });
    const [first, second] = fake.requests.map((r) => r.init!);
    expect(first!.method).toBe("POST");
    expect(first!.body).toBe("{}");
    expect([...new Headers(first!.headers)]).toEqual([["content-type", "application/json"]]);
    expect([...new Headers(second!.headers)]).toEqual([
      ["content-type", "text/plain"],
      ["x-trace", "1"],
    ]);
    expect(fake.requests.map((r) => r.url)).toEqual([`${API_BASE_URL}/a`, `${API_BASE_URL}/b`]);
  });
});

describe("checkForUpdate", () => {
  it("asks GET /desktop/app/update with version and platform, with JSON's content type and no body", async () => {
    const info = { hasUpdate: true, latestVersion: "0.2.0", downloadUrl: "https://example.test/d" };
    const fake = installFakeFetch(jsonResponse({ code: 0, msg: "ok", data: info }));
    await expect(checkForUpdate("0.1.1", "macos")).resolves.toEqual({ ...info, releaseNotes: "" });
    expect(fake.requests).toHaveLength(1);
    const { url, init } = fake.requests[0]!;
    expect(url).toBe(`${API_BASE_URL}/desktop/app/update?version=0.1.1&platform=macos`);
    expect(Object.keys(init!).sort()).toEqual(["headers", "method", "signal"]);
    expect(init!.method).toBe("GET");
    expect([...new Headers(init!.headers)]).toEqual([["content-type", "application/json"]]);
  });

  it("form-encodes the two parameters", async () => {
    const fake = installFakeFetch(jsonResponse({ code: 0, data: {} }));
    await checkForUpdate("1.0.0-rc 1", "mac&os");
    expect(fake.requests[0]!.url).toBe(`${API_BASE_URL}/desktop/app/update?version=1.0.0-rc+1&platform=mac%26os`);
  });

  const none = { hasUpdate: false, latestVersion: "", releaseNotes: "", downloadUrl: "" };
  const longText = "说".repeat(MAX_SHOWN_TEXT_LENGTH + 1);
  it.each([
    ["a field of another type as absent", { hasUpdate: "yes", latestVersion: {}, releaseNotes: ["x"], downloadUrl: 7 }, none],
    ["an empty payload as nothing found", {}, none],
    ["a version given as a number as its text", { hasUpdate: true, latestVersion: 2 }, { ...none, hasUpdate: true, latestVersion: "2" }],
    [
      "a text it shows cut, the download address never",
      { releaseNotes: longText, downloadUrl: `https://example.test/${longText}` },
      { ...none, releaseNotes: `${longText.slice(0, MAX_SHOWN_TEXT_LENGTH)}…`, downloadUrl: `https://example.test/${longText}` },
    ],
    ["a payload that is no object as null", ["hasUpdate"], null],
    ["no payload as null", null, null],
  ])("checks the payload field by field: %s", async (_, data, want) => {
    installFakeFetch(jsonResponse({ code: 0, data }));
    await expect(checkForUpdate("0.1.1", "macos")).resolves.toEqual(want);
  });

  it("fails as requestApi does", async () => {
    installFakeFetch(jsonResponse({ code: 500, msg: "" }));
    await expect(checkForUpdate("0.1.1", "macos")).rejects.toThrow(new Error(API_ERROR));
  });
});

describe("requestOptimizedText", () => {
  it.each([
    ["a b&c", "a+b%26c"],
    ["你好", "%E4%BD%A0%E5%A5%BD"],
    ["50% = ½?", "50%25+%3D+%C2%BD%3F"],
  ])("sends %s as the text parameter %s, with no headers and no body", async (text, encoded) => {
    const fake = installFakeFetch(jsonResponse({ output: "ok" }));
    await requestOptimizedText(text);
    const url = new URL(fake.requests[0]!.url);
    expect(url.origin + url.pathname).toBe(OPTIMIZER_SERVICE_URL);
    expect(url.search).toBe(`?text=${encoded}`);
    // Only the signal of its time limit: no method, headers or body of its own.
    expect(Object.keys(fake.requests[0]!.init!)).toEqual(["signal"]);
  });

  it.each([
    ["the output", { output: "今天真开心😄" }, "今天真开心😄"],
    ["the output without the white space around it", { output: " \u3000今天 😄\n\t" }, "今天 😄"],
    ["a number as text", { output: 42 }, "42"],
    ["the output beside other members", { output: "x", tokens: 3 }, "x"],
    ["an output of the longest length taken", { output: "好".repeat(MAX_OUTPUT_LENGTH) }, "好".repeat(MAX_OUTPUT_LENGTH)],
    ["an output of that length inside white space", { output: ` ${"好".repeat(MAX_OUTPUT_LENGTH)}\n` }, "好".repeat(MAX_OUTPUT_LENGTH)],
  ])("answers %s", async (_, reply, want) => {
    installFakeFetch(jsonResponse(reply));
    await expect(requestOptimizedText("t")).resolves.toBe(want);
  });

  it.each([
    ["output is only white space", { output: " \u00a0\u3000\n" }],
    ["output is empty", { output: "" }],
    ["output is absent", { result: "x" }],
    ["output is null", { output: null }],
    ["output is false", { output: false }],
    ["output is 0", { output: 0 }],
    ["output is an object", { output: { text: "x" } }],
    ["the reply is null", null],
    ["the reply is a text", "x"],
  ])("fails with empty_output when %s", async (_, reply) => {
    installFakeFetch(jsonResponse(reply));
    await expect(requestOptimizedText("t")).rejects.toThrow(new Error(EMPTY_OUTPUT));
  });

  it.each([
    ["one unit longer than the limit", "好".repeat(MAX_OUTPUT_LENGTH) + "!"],
    ["an emoji past the limit", "好".repeat(MAX_OUTPUT_LENGTH - 1) + "😀"],
  ])("fails with output_too_long for an output %s", async (_, output) => {
    installFakeFetch(jsonResponse({ output }));
    await expect(requestOptimizedText("t")).rejects.toThrow(new Error(OUTPUT_TOO_LONG));
  });

  it.each([404, 502, 503])("fails with network_%i without reading the body", async (status) => {
    const fake = installFakeFetch(jsonResponse({ output: "never read" }, status));
    await expect(requestOptimizedText("t")).rejects.toThrow(new Error(`network_${status}`));
    expect(fake.responses[0]!.bodyUsed).toBe(false);
  });

  it("fails with the web view's parse error when the body is not JSON", async () => {
    installFakeFetch(new Response("ok", { status: 200 }));
    const failure = requestOptimizedText("t");
    await expect(failure).rejects.toThrow(SyntaxError);
    await expect(failure).rejects.toThrow(await parseErrorOf("ok"));
  });

  it("fails with the web view's own error when no response arrives", async () => {
    const refused = new TypeError("Failed to fetch");
    installFakeFetch(() => Promise.reject(refused));
    await expect(requestOptimizedText("t")).rejects.toBe(refused);
  });
});
