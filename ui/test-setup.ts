import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";

// `waitFor` and the `findBy` queries give up after this long: room for a machine busy with other
// builds, where rendering the catalogue's grids takes several times as long as on an idle one.
configure({ asyncUtilTimeout: 15_000 });

// The page's tests reach no network. A request that no fake fetch of the test answered
// (services/fake-fetch.fixtures.ts) is refused at once, and the test that made it fails naming the
// address, instead of jsdom's fetch failing later on a relative address and the page logging it.
const unexpectedRequests: string[] = [];

beforeEach(() => {
  unexpectedRequests.length = 0;
  vi.stubGlobal("fetch", async (input: RequestInfo | URL) => {
    const url = input instanceof Request ? input.url : String(input);
    unexpectedRequests.push(url);
    throw new Error(`a request no test expected: ${url}`);
  });
});

afterEach(() => {
  if (unexpectedRequests.length > 0) {
    throw new Error(`requests no test expected (install a fake fetch): ${unexpectedRequests.join(", ")}`);
  }
});
