import { gzipSync } from "node:zlib";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  INSECURE_REDIRECT,
  MAX_REPLY_BYTES,
  MAX_SHOWN_TEXT_LENGTH,
  RESPONSE_TOO_LARGE,
  TIMEOUT,
  shownText,
} from "./bounded-fetch";
import {
  filler,
  installFakeFetch,
  jsonResponse,
  redirectedResponse,
  streamedBody,
  type StreamedBody,
} from "./fake-fetch.fixtures";
import { API_TIME_LIMIT_MS, OPTIMIZER_TIME_LIMIT_MS, checkForUpdate, requestOptimizedText } from "./remote-api";

// The limits of both remote calls, over reply bodies streamed the way the web view's fetch hands
// them over: a chunk at a time, already decoded.

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const MiB = 1024 * 1024;
const encode = (text: string) => new TextEncoder().encode(text);

// Each call with a well-formed reply and what it answers for it.
const CALLS = [
  {
    name: "the update check",
    call: () => checkForUpdate("0.1.1", "desktop"),
    reply: { code: 0, msg: "", data: { hasUpdate: true, latestVersion: "0.2.0", releaseNotes: "修复🐛" } },
    answer: { hasUpdate: true, latestVersion: "0.2.0", releaseNotes: "修复🐛", downloadUrl: "" },
    limit: API_TIME_LIMIT_MS,
  },
  {
    name: "the optimizer",
    call: () => requestOptimizedText("晚安"),
    reply: { output: "晚安🌙" },
    answer: "晚安🌙",
    limit: OPTIMIZER_TIME_LIMIT_MS,
  },
] as const;

// The reply's JSON followed by spaces up to `size` bytes.
function paddedReply(reply: unknown, size: number): Generator<Uint8Array<ArrayBuffer>> {
  const json = encode(JSON.stringify(reply));
  return (function* () {
    yield json;
    yield* filler(size - json.byteLength);
  })();
}

// A reply with Content-Encoding: gzip of `members` × 16 MiB of zeros, decoded as the web view's
// network layer decodes it, counting the decoded bytes handed on. On the wire it is one small gzip
// member over and over (consecutive members make one gzip body).
const ZEROS_MEMBER = new Uint8Array(gzipSync(new Uint8Array(16 * MiB)));
function gzipBomb(members: number) {
  let decoded = 0;
  const counted = new TransformStream<Uint8Array, Uint8Array>({
    transform(chunk, controller) {
      decoded += chunk.byteLength;
      controller.enqueue(chunk);
    },
  });
  const wire = streamedBody(Array.from({ length: members }, () => ZEROS_MEMBER));
  return { body: wire.stream.pipeThrough(new DecompressionStream("gzip")).pipeThrough(counted), decoded: () => decoded };
}

describe.each(CALLS)("$name", ({ call, reply, answer, limit }) => {
  describe("reads a reply body up to 1 MiB of what the stream yields", () => {
    it.each([
      ["a reply in one chunk", () => [encode(JSON.stringify(reply))]],
      ["a reply split at every byte, across its multi-byte characters", () => [...encode(JSON.stringify(reply))].map((b) => Uint8Array.of(b))],
      ["a reply after a byte-order mark", () => [Uint8Array.of(0xef, 0xbb, 0xbf), encode(JSON.stringify(reply))]],
      ["a reply of exactly 1 MiB", () => paddedReply(reply, MAX_REPLY_BYTES)],
    ])("answers %s as before", async (_, chunks) => {
      installFakeFetch(() => new Response(streamedBody(chunks()).stream));
      await expect(call()).resolves.toEqual(answer);
    });

    it.each([
      ["one byte past 1 MiB", MAX_REPLY_BYTES + 1],
      ["100 MB", 100 * 1000 * 1000],
    ])("fails with response_too_large for a body of %s, and stops reading there", async (_, size) => {
      let body!: StreamedBody;
      installFakeFetch(() => {
        body = streamedBody(paddedReply(reply, size));
        return new Response(body.stream);
      });
      await expect(call()).rejects.toThrow(new Error(RESPONSE_TOO_LARGE));
      expect(body.pulled()).toBeLessThanOrEqual(MAX_REPLY_BYTES + 64 * 1024);
      expect(body.cancelled()).toBe(true);
    });

    it("counts a compressed body after decoding: a 1 GiB gzip bomb of 1 MB stops at the cap", async () => {
      const members = 64;
      // The whole bomb is smaller than the cap on the wire: counting those bytes would read it all.
      expect(members * ZEROS_MEMBER.byteLength).toBeLessThan(MAX_REPLY_BYTES);
      let bomb!: ReturnType<typeof gzipBomb>;
      installFakeFetch(() => {
        bomb = gzipBomb(members);
        return new Response(bomb.body);
      });
      await expect(call()).rejects.toThrow(new Error(RESPONSE_TOO_LARGE));
      expect(bomb.decoded()).toBeLessThanOrEqual(MAX_REPLY_BYTES + 64 * 1024);
    });
  });

  describe(`gives up after ${limit / 1000} s`, () => {
    it.each([
      ["no response arrives", () => new Promise<Response>(() => undefined), null],
      ["the body stalls after its first bytes", null, () => streamedBody([encode('{"output": "晚')], { stall: true })],
    ])("with timeout when %s, and drops the request", async (_, never, stalled) => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      let body: StreamedBody | undefined;
      const fake = installFakeFetch(() => {
        if (never) return never();
        body = stalled!();
        return new Response(body.stream);
      });
      let settled = false;
      const result = call().finally(() => (settled = true));
      result.catch(() => undefined);
      await vi.advanceTimersByTimeAsync(limit - 1);
      expect(settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await expect(result).rejects.toThrow(new Error(TIMEOUT));
      expect(fake.requests[0]!.init!.signal!.aborted).toBe(true);
      if (body) expect(body.cancelled()).toBe(true);
    });

    it("leaves no timer behind when the reply comes in time, nor when it fails in time", async () => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      installFakeFetch(() => jsonResponse(reply));
      await expect(call()).resolves.toEqual(answer);
      expect(vi.getTimerCount()).toBe(0);
      const refused = new TypeError("Failed to fetch");
      installFakeFetch(() => Promise.reject(refused));
      await expect(call()).rejects.toBe(refused);
      expect(vi.getTimerCount()).toBe(0);
    });
  });

  describe("takes a reply only from an https address", () => {
    it.each([
      ["another https address", "https://mirror.example.test/next?x=1", 200, { answer }],
      ["the same address, as a script-made response carries none", "", 200, { answer }],
      ["a plain http address", "http://mirror.example.test/next", 200, { failure: INSECURE_REDIRECT }],
      ["a plain http address answering 503", "http://mirror.example.test/next", 503, { failure: INSECURE_REDIRECT }],
      ["an address of another scheme", "ftp://mirror.example.test/next", 200, { failure: INSECURE_REDIRECT }],
    ])("after redirects ending at %s", async (_, finalUrl, status, want) => {
      const response = finalUrl === "" ? jsonResponse(reply, status) : redirectedResponse(finalUrl, reply, status);
      installFakeFetch(response);
      if ("answer" in want) {
        await expect(call()).resolves.toEqual(want.answer);
      } else {
        await expect(call()).rejects.toThrow(new Error(want.failure));
        expect(response.bodyUsed).toBe(false);
      }
    });
  });
});

describe("shownText", () => {
  const long = "更".repeat(MAX_SHOWN_TEXT_LENGTH);
  it.each([
    ["a text at the length kept", long, long],
    ["an empty text", "", ""],
    ["a longer text, cut with an ellipsis", `${long}新`, `${long}…`],
    ["5 MiB of text", "x".repeat(5 * MiB), `${"x".repeat(MAX_SHOWN_TEXT_LENGTH)}…`],
    [
      "a text whose cut would split a surrogate pair, which goes whole",
      `${"a".repeat(MAX_SHOWN_TEXT_LENGTH - 1)}😀b`,
      `${"a".repeat(MAX_SHOWN_TEXT_LENGTH - 1)}…`,
    ],
  ])("keeps %s", (_, text, want) => {
    expect(shownText(text)).toBe(want);
  });
});
