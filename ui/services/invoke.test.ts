import { afterEach, describe, expect, it } from "vitest";
import { HOST_UNAVAILABLE, invoke } from "./invoke";

afterEach(() => {
  delete window.__PICTORIUM_IPC__;
});

describe("invoke", () => {
  it("fails with host_unavailable when the page runs without the host", async () => {
    await expect(invoke("open_external_url", { url: "https://example.com" })).rejects.toEqual(new Error(HOST_UNAVAILABLE));
  });

  it("passes the command and its arguments through and answers the host's value", async () => {
    const calls: unknown[] = [];
    window.__PICTORIUM_IPC__ = {
      invoke: async (command, args) => {
        calls.push([command, args]);
        return "/home/u/Downloads/a.gif";
      },
    };
    await expect(invoke("download_https_file", { url: "u", filename: "f" })).resolves.toBe("/home/u/Downloads/a.gif");
    expect(calls).toEqual([["download_https_file", { url: "u", filename: "f" }]]);
  });

  it.each([
    ["an Error", new Error("http_404")],
    ["a bare text", "http_404"],
  ])("rejects with an Error carrying the host's text when the host rejects with %s", async (_, rejection) => {
    window.__PICTORIUM_IPC__ = { invoke: async () => Promise.reject(rejection) };
    await expect(invoke("download_https_file", {})).rejects.toEqual(new Error("http_404"));
  });
});
