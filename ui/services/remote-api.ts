import { isJsonObject, type JsonObject } from "../shared/json-object";
import { trimWhiteSpace } from "../shared/white-space";
import { type BoundedReply, fetchWithinLimits, shownText } from "./bounded-fetch";
import { API_BASE_URL, OPTIMIZER_SERVICE_URL } from "./config";
import type { ApiRequestInit, UpdateInfo } from "./types";

// The page's calls of the maker's API and of the optimizer service, made with the web view's own
// fetch under the limits of bounded-fetch.ts. Each failure is an Error carrying one message:
// "network_<status>" for a status outside 200..299, the envelope's `msg` or "api_error" for a
// refused API call, "empty_output" for an optimizer reply without a result, "output_too_long" for
// one longer than MAX_OUTPUT_LENGTH, those of bounded-fetch.ts ("timeout", "insecure_redirect",
// "response_too_large"), and the web view's own error for no response or a body that is not JSON.
// No retry; nothing here is shown to the user.

export const API_ERROR = "api_error";
export const EMPTY_OUTPUT = "empty_output";
export const OUTPUT_TOO_LONG = "output_too_long";

/** The maker's API, whose one call is the update check, gives up after this long. */
export const API_TIME_LIMIT_MS = 20_000;
/** The optimizer service gives up after this long. */
export const OPTIMIZER_TIME_LIMIT_MS = 60_000;
// A longer result counts as a failure: it is no text with emoji added to what a user typed, and
// every result is kept in the optimizer history that each start loads.
export const MAX_OUTPUT_LENGTH = 10_000;

export function apiUrl(path: string): string {
  return path.startsWith("/") ? API_BASE_URL + path : `${API_BASE_URL}/${path}`;
}

// The body as JSON of a reply whose status is 200..299; any other status fails, its body unread.
function successBody(reply: BoundedReply): Promise<unknown> {
  if (reply.status < 200 || reply.status > 299) throw new Error(`network_${reply.status}`);
  return reply.json();
}

/** Answers the envelope's `data`, unchecked, when its `code` is the number 0. */
export async function requestApi(path: string, init: ApiRequestInit): Promise<unknown> {
  // Set one by one so that a header of init replaces the default whatever its letter case.
  const headers = new Headers({ "Content-Type": "application/json" });
  for (const [name, value] of Object.entries(init.headers ?? {})) headers.set(name, value);
  const envelope = await fetchWithinLimits(apiUrl(path), { ...init, headers }, API_TIME_LIMIT_MS, successBody);
  // A body that is JSON but no object (null, a number, a list) has no `code` of 0: a refusal, not a crash.
  const { code, msg, data }: JsonObject = isJsonObject(envelope) ? envelope : {};
  if (code !== 0) throw new Error(typeof msg === "string" && msg !== "" ? msg : API_ERROR);
  return data;
}

// A text of the update answer that the page shows: a number reads as its text, any other type as
// none (an object would break rendering), and a long text is cut to what the page lays out at once.
function shownField(value: unknown): string {
  if (typeof value === "string") return shownText(value);
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return "";
}

// The update check's payload, checked field by field; null when it is no object at all.
function updateInfoOf(data: unknown): UpdateInfo | null {
  if (!isJsonObject(data)) return null;
  return {
    hasUpdate: data.hasUpdate === true,
    latestVersion: shownField(data.latestVersion),
    releaseNotes: shownField(data.releaseNotes),
    downloadUrl: typeof data.downloadUrl === "string" ? data.downloadUrl : "",
  };
}

/** Asks the maker's update service about version on platform; null when its payload is no object. */
export async function checkForUpdate(version: string, platform: string): Promise<UpdateInfo | null> {
  const query = new URLSearchParams({ version, platform });
  return updateInfoOf(await requestApi(`/desktop/app/update?${query}`, { method: "GET" }));
}

// The reply's `output` as text. Falsy values count as none; so does a list or an object, whose text
// form ("[object Object]") is no result the user could want.
function outputText(reply: unknown): string {
  const output = isJsonObject(reply) ? reply.output : undefined;
  if (!output) return "";
  if (typeof output === "string") return output;
  if (typeof output === "number" || typeof output === "boolean") return String(output);
  return "";
}

/** Answers the optimizer service's result for text, trimmed and never empty. */
export async function requestOptimizedText(text: string): Promise<string> {
  const url = new URL(OPTIMIZER_SERVICE_URL);
  url.searchParams.set("text", text);
  const reply = await fetchWithinLimits(url.href, {}, OPTIMIZER_TIME_LIMIT_MS, successBody);
  const result = trimWhiteSpace(outputText(reply));
  if (result === "") throw new Error(EMPTY_OUTPUT);
  if (result.length > MAX_OUTPUT_LENGTH) throw new Error(OUTPUT_TOO_LONG);
  return result;
}
