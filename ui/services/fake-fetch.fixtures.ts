import { vi } from "vitest";

// The remote services' one seam in tests: the web view's fetch, replaced by a fake that records each
// request and answers with a real Response, so that whether a body was read can be checked.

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

export function installFakeFetch(answer: Answer): FakeFetch {
  const fake: FakeFetch = { requests: [], responses: [] };
  vi.stubGlobal("fetch", async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = input instanceof Request ? input.url : String(input);
    fake.requests.push({ url, init });
    const response = typeof answer === "function" ? await answer(url) : answer;
    fake.responses.push(response);
    return response;
  });
  return fake;
}
