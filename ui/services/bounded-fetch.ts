// The limits every reply of a remote service is read under, whoever answers: a request that ends
// within its time, at an https address, with a body read as a stream and given up past a cap. The
// body is counted in the bytes the stream yields, after the network layer has undone any
// Content-Encoding, so a small compressed reply that inflates without end stops at the cap too.

/** Past this many bytes of a reply body the read stops; far above any real answer. */
export const MAX_REPLY_BYTES = 1024 * 1024;
/** A text from a reply that the page shows is cut to this many UTF-16 units, plus an ellipsis. */
export const MAX_SHOWN_TEXT_LENGTH = 4000;

// Failure messages, beside the calls' own ("network_<status>", ...).
export const RESPONSE_TOO_LARGE = "response_too_large";
export const INSECURE_REDIRECT = "insecure_redirect";
export const TIMEOUT = "timeout";

/** What a caller reads of a reply: its status, and its body as JSON at most once. */
export interface BoundedReply {
  status: number;
  json: () => Promise<unknown>;
}

function isHttps(address: string): boolean {
  try {
    return new URL(address).protocol === "https:";
  } catch {
    return false;
  }
}

// The body as text, decoded as UTF-8 the way Response.json does (a byte-order mark is dropped). The
// stream is cancelled on abort, which ends a read that waits; the abort then decides the failure.
async function readText(body: ReadableStream<Uint8Array> | null, signal: AbortSignal): Promise<string> {
  if (!body) return "";
  const reader = body.getReader();
  const cancel = () => void reader.cancel().catch(() => {});
  signal.addEventListener("abort", cancel, { once: true });
  const decoder = new TextDecoder();
  let text = "";
  let size = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      signal.throwIfAborted();
      if (done) return text + decoder.decode();
      size += value.byteLength;
      if (size > MAX_REPLY_BYTES) {
        cancel();
        throw new Error(RESPONSE_TOO_LARGE);
      }
      text += decoder.decode(value, { stream: true });
    }
  } finally {
    signal.removeEventListener("abort", cancel);
  }
}

/**
 * Sends a request with the web view's fetch and answers what `read` makes of the reply. The whole
 * call, reading included, fails with "timeout" after timeoutMs, with "insecure_redirect" when the
 * redirects it followed ended at an address that is not https (before the reply is looked at), and
 * with "response_too_large" when the body passes MAX_REPLY_BYTES.
 *
 * Redirects are followed as before: with redirect "manual" the web view hides where a redirect
 * leads, so one to another https address could no longer be followed at all.
 */
export async function fetchWithinLimits<T>(
  url: string,
  init: RequestInit,
  timeoutMs: number,
  read: (reply: BoundedReply) => Promise<T>,
): Promise<T> {
  const controller = new AbortController();
  let timedOut = false;
  const timer = setTimeout(() => {
    timedOut = true;
    controller.abort();
  }, timeoutMs);
  try {
    const response = await fetch(url, { ...init, signal: controller.signal });
    // A response made by a script rather than the network carries no address and followed no redirect.
    if (!isHttps(response.url || url)) throw new Error(INSECURE_REDIRECT);
    return await read({ status: response.status, json: async () => JSON.parse(await readText(response.body, controller.signal)) });
  } catch (error) {
    throw timedOut ? new Error(TIMEOUT) : error;
  } finally {
    clearTimeout(timer);
    // Ends a transfer whose body was left unread (a refused status, a redirect to http).
    controller.abort();
  }
}

/** text, or its first MAX_SHOWN_TEXT_LENGTH units and "…" when longer; a surrogate pair stays whole. */
export function shownText(text: string): string {
  if (text.length <= MAX_SHOWN_TEXT_LENGTH) return text;
  let end = MAX_SHOWN_TEXT_LENGTH;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return `${text.slice(0, end)}…`;
}
