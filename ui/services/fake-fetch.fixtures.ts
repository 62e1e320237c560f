import { vi } from "vitest";

// The remote services' one seam in tests: the web view's fetch, replaced by a fake that records each
// request and answers with a real Response, so that whether a body was read can be checked. Like
// the web view's fetch, it rejects with an AbortError once the request's signal aborts before the
// answer is there.

export interface RecordedRequest {
  url: string;
  init: RequestInit | undefined;
}

export interface FakeFetch {
  requests: RecordedRequest[];
  responses: Response[];
}

// A fixed answer, or a function of the requested address.
type Answer = Response | ((url: string) => Response | Promise<Response>);

export function jsonResponse(body: unknown, status = 200): Response {
  return new Response(JSON.stringify(body), { status });
}

// A response as the network gives it after redirects that ended at finalUrl.
export function redirectedResponse(finalUrl: string, body: unknown, status = 200): Response {
  const response = jsonResponse(body, status);
  Object.defineProperties(response, { url: { value: finalUrl }, redirected: { value: true } });
  return response;
}

function abortOf(signal: AbortSignal | null | undefined): Promise<never> {
  return new Promise((_, reject) => {
    const fail = () => reject(new DOMException("The operation was aborted.", "AbortError"));
    if (signal?.aborted) fail();
    signal?.addEventListener("abort", fail, { once: true });
  });
}

export function installFakeFetch(answer: Answer): FakeFetch {
  const fake: FakeFetch = { requests: [], responses: [] };
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = input instanceof Request ? input.url : String(input);
    fake.requests.push({ url, init });
    const pending = Promise.resolve(typeof answer === "function" ? answer(url) : answer);
    const response = await Promise.race([pending, abortOf(init?.signal)]);
    fake.responses.push(response);
    return response;
  });
  return fake;
}

// Chunks backed by plain (not shared) memory, as the network hands them over.
type Chunk = Uint8Array<ArrayBuffer>;

// A reply body that the reader pulls chunk by chunk.
export interface StreamedBody {
  stream: ReadableStream<Chunk>;
  // Bytes handed to the reader so far.
  pulled: () => number;
  cancelled: () => boolean;
}

/**
 * chunks made one at a time as they are pulled, nothing queued ahead; when they run out the body
 * ends, or with `stall` waits for ever (headers in, the rest of the body never comes).
 */
export function streamedBody(chunks: Iterable<Chunk>, { stall = false } = {}): StreamedBody {
  const source = chunks[Symbol.iterator]();
  let pulled = 0;
  let cancelled = false;
  const stream = new ReadableStream<Chunk>(
    {
      pull(controller) {
        const next = source.next();
        if (next.done) {
          if (stall) return new Promise<void>(() => undefined);
          controller.close();
          return undefined;
        }
        pulled += next.value.byteLength;
        controller.enqueue(next.value);
        return undefined;
      },
      cancel() {
        cancelled = true;
      },
    },
    { highWaterMark: 0 },
  );
  return { stream, pulled: () => pulled, cancelled: () => cancelled };
}

/** `size` bytes of `byte` in chunks of at most chunkSize, each made when asked for. */
export function* filler(size: number, byte = 0x20, chunkSize = 64 * 1024): Generator<Chunk> {
  for (let at = 0; at < size; at += chunkSize) yield new Uint8Array(Math.min(chunkSize, size - at)).fill(byte);
}

