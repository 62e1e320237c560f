import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  INVALID_DOWNLOAD_ANSWER,
  copyText,
  detectPlatform,
  downloadHttpsFile,
  openExternalUrl,
  readClipboardText,
} from "./platform-bridge";

type HostHandler = (command: string, args: Record<string, unknown>) => Promise<unknown>;

const calls: Array<[string, Record<string, unknown>]> = [];

function installHost(handler: HostHandler) {
  window.__PICTORIUM_IPC__ = {
    invoke: (command, args) => {
      calls.push([command, args]);
      return handler(command, args);
    },
  };
}

function installWebClipboard(clipboard: Partial<Clipboard> | undefined) {
  Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true });
}

beforeEach(() => {
  calls.length = 0;
});

afterEach(() => {
  delete window.__PICTORIUM_IPC__;
  installWebClipboard(undefined);
  vi.restoreAllMocks();
});

describe("copyText", () => {
  it("writes through the host's clipboard and leaves the web view's alone when that works", async () => {
    installHost(async () => null);
    const writeText = vi.fn(async () => undefined);
    installWebClipboard({ writeText });
    await expect(copyText("😀")).resolves.toBe(true);
    expect(calls).toEqual([["plugin:clipboard-manager|write_text", { text: "😀" }]]);
    expect(writeText).not.toHaveBeenCalled();
  });

  it("falls back to the web view's clipboard when the host refuses the command", async () => {
    installHost(async () => Promise.reject("not allowed"));
    const writeText = vi.fn(async () => undefined);
    installWebClipboard({ writeText });
    await expect(copyText("👍")).resolves.toBe(true);
    expect(writeText).toHaveBeenCalledWith("👍");
  });

  it.each([
    ["the web view's write rejects", { writeText: async () => Promise.reject(new Error("denied")) }],
    ["the web view has no clipboard interface", undefined],
  ])("answers false without the host when %s", async (_, clipboard) => {
    installWebClipboard(clipboard);
    await expect(copyText("😀")).resolves.toBe(false);
  });
});

describe("readClipboardText", () => {
  it("answers the host's text unchanged, blanks included", async () => {
    installHost(async () => "  hello \n");
    await expect(readClipboardText()).resolves.toBe("  hello \n");
    expect(calls).toEqual([["plugin:clipboard-manager|read_text", {}]]);
  });

  it("reads the web view's clipboard when the host's clipboard holds no text", async () => {
    installHost(async () => Promise.reject("clipboard is empty"));
    installWebClipboard({ readText: async () => "from web view" });
    await expect(readClipboardText()).resolves.toBe("from web view");
  });

  it("takes an answer that is not text as a failed read", async () => {
    installHost(async () => ({ text: "x" }));
    installWebClipboard({ readText: async () => "fallback" });
    await expect(readClipboardText()).resolves.toBe("fallback");
  });

  it("answers the empty text when both reads fail", async () => {
    installWebClipboard({ readText: async () => Promise.reject(new Error("denied")) });
    await expect(readClipboardText()).resolves.toBe("");
  });
});

describe("openExternalUrl", () => {
  it("asks the host and opens no window when the host opens the link", async () => {
    installHost(async () => null);
    const open = vi.spyOn(window, "open");
    await expect(openExternalUrl("https://example.com/download")).resolves.toBe(true);
    expect(calls).toEqual([["open_external_url", { url: "https://example.com/download" }]]);
    expect(open).not.toHaveBeenCalled();
  });

  it("opens a window cut from this page that loads the link without a referrer when the host refuses", async () => {
    installHost(async () => Promise.reject("open_url_failed"));
    const popup = { opener: window as Window | null, document: document.implementation.createHTMLDocument(""), close: vi.fn() };
    vi.spyOn(window, "open").mockReturnValue(popup as unknown as Window);
    await expect(openExternalUrl("ftp://files.example.com/a b")).resolves.toBe(true);
    expect(popup.opener).toBeNull();
    const metas = [...popup.document.head.querySelectorAll("meta")];
    expect(metas.map((m) => [m.name || m.httpEquiv, m.content])).toEqual([
      ["referrer", "no-referrer"],
      ["refresh", "0;url=ftp://files.example.com/a%20b"],
    ]);
  });

  it("answers false when the web view opens no window", async () => {
    vi.spyOn(window, "open").mockReturnValue(null);
    await expect(openExternalUrl("https://example.com")).resolves.toBe(false);
  });

  it.each([
    ["a script link", "javascript:alert(1)"],
    ["a script link in mixed case with leading blanks", "  JavaScript:alert(1)"],
    ["an inline document", "data:text/html,<script>alert(1)</script>"],
  ])("never opens %s in a window that shares this page's origin", async (_, url) => {
    const open = vi.spyOn(window, "open");
    await expect(openExternalUrl(url)).resolves.toBe(false);
    expect(open).not.toHaveBeenCalled();
  });
});

describe("downloadHttpsFile", () => {
  it("sends the address and the file name and answers the saved path", async () => {
    installHost(async () => "/home/u/Downloads/emoji-1f600-apple.gif");
    await expect(downloadHttpsFile("https://a.example/x.gif", "emoji-1f600-apple.gif")).resolves.toBe(
      "/home/u/Downloads/emoji-1f600-apple.gif",
    );
    expect(calls).toEqual([["download_https_file", { url: "https://a.example/x.gif", filename: "emoji-1f600-apple.gif" }]]);
  });

  it.each([
    ["nothing", null],
    ["an empty path", ""],
    ["an object", { path: "/home/u/Downloads/x.gif" }],
  ])("fails when the host answers %s instead of a path", async (_, answer) => {
    installHost(async () => answer);
    await expect(downloadHttpsFile("https://a.example/x.gif", "x.gif")).rejects.toEqual(new Error(INVALID_DOWNLOAD_ANSWER));
  });

  it("hands the host's error text on unchanged", async () => {
    installHost(async () => Promise.reject(new Error("unsupported_url")));
    await expect(downloadHttpsFile("https://elsewhere.example/x.gif", "x.gif")).rejects.toEqual(new Error("unsupported_url"));
  });
});

describe("detectPlatform", () => {
  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15", "macos", "the macOS web view"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows", "a Windows browser"],
    ["odd WINDOWS and MAC OS agent", "windows", "windows wins over mac os, in any case"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", "desktop", "neither name"],
  ])("names %s as %s (%s)", (agent, want) => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue(agent);
    expect(detectPlatform()).toBe(want);
  });
});
