import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost, removeFakeHost } from "./fake-host";

afterEach(() => removeFakeHost());

const invoke = (command: string, args: Record<string, unknown> = {}) => window.__PICTORIUM_IPC__!.invoke(command, args);

describe("the fake host", () => {
  it("installs from its source text alone, as the browser tests' init script does", async () => {
    const standalone = new Function(`return (${installFakeHost.toString()})`)() as typeof installFakeHost;
    const host = standalone({ clipboard: "x" });
    expect(window.__PICTORIUM_FAKE_HOST__).toBe(host);
    await expect(invoke("plugin:clipboard-manager|read_text")).resolves.toBe("x");
  });

  it("keeps the store as the host's store facility does, copying values across the bridge", async () => {
    const host = installFakeHost({ store: { favorites: ["1F600"] } });
    const rid = await invoke("plugin:store|load", { path: "pictorium-store.json" });
    expect(rid).toBe(host.storeRid);
    const value = ["1F44D"];
    await invoke("plugin:store|set", { rid, key: "recentEmojis", value });
    value.push("changed after the call");
    await expect(invoke("plugin:store|get", { rid, key: "recentEmojis" })).resolves.toEqual([["1F44D"], true]);
    await expect(invoke("plugin:store|get", { rid, key: "emojiSize" })).resolves.toEqual([null, false]);
    expect(host.saved).toBeNull();
    await invoke("plugin:store|save", { rid });
    expect(host.saved).toEqual({ favorites: ["1F600"], recentEmojis: ["1F44D"] });
  });

  it.each([
    ["a clipboard without text", {}, "plugin:clipboard-manager|read_text", "the clipboard holds no text"],
    ["a failing facility", { failing: { opener: "open_url_failed" } }, "open_external_url", "open_url_failed"],
    ["a failing command", { failing: { "plugin:store|save": "disk full" } }, "plugin:store|save", "disk full"],
    ["a command no facility knows", {}, "plugin:store|delete", "Command plugin:store|delete not found"],
    ["a command of no facility", {}, "quit", "Command quit not found"],
  ])("rejects with an Error carrying the host's text for %s", async (_, options, command, text) => {
    installFakeHost(options);
    await expect(invoke(command)).rejects.toEqual(new Error(text));
  });

  it("answers downloads and links as the host does, and records every call", async () => {
    const host = installFakeHost();
    await expect(invoke("download_https_file", { url: "https://a.example/x.gif", filename: "x.gif" })).resolves.toBe(
      `${host.downloadsFolder}/x.gif`,
    );
    await expect(invoke("open_external_url", { url: "https://a.example" })).resolves.toBeNull();
    expect(host.argsOf("download")).toEqual([{ url: "https://a.example/x.gif", filename: "x.gif" }]);
    expect(host.argsOf("open_external_url")).toEqual([{ url: "https://a.example" }]);
  });

  it("holds a facility's calls until each is answered or failed, answering as the host would then", async () => {
    const host = installFakeHost({ clipboard: "old", held: ["clipboard"] });
    const first = invoke("plugin:clipboard-manager|read_text");
    const second = invoke("plugin:clipboard-manager|read_text");
    await expect(invoke("open_external_url", { url: "https://a.example" })).resolves.toBeNull();
    expect(host.pending.map((call) => call.command)).toEqual([
      "plugin:clipboard-manager|read_text",
      "plugin:clipboard-manager|read_text",
    ]);
    host.clipboard = "new";
    host.pending[1]!.answer();
    host.pending[0]!.fail("timed out");
    await expect(second).resolves.toBe("new");
    await expect(first).rejects.toEqual(new Error("timed out"));
  });
});
