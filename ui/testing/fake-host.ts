// The native host faked at its one seam, `window.__PICTORIUM_IPC__`, the same way for every test of
// the page: the unit tests call `installFakeHost` in jsdom, the browser tests hand the same function
// to the page as an init script (e2e/fixtures.ts). It answers the commands of the four facilities
// the page uses as the host does (the preference store, the clipboard, the GIF download and the
// link opener), rejects with an Error carrying the host's text, records every call, and lets a test
// make a facility or a single command fail, or hold its answers until the test releases them.

export type HostFacility = "store" | "clipboard" | "download" | "opener";

export type HostArgs = Record<string, unknown>;

export interface HostCall {
  command: string;
  args: HostArgs;
}

export interface HeldCall extends HostCall {
  // Answers the call as the host would at that moment (so a failure set since then applies).
  answer(): void;
  // Fails the call with the host's error text.
  fail(text: string): void;
}

export interface FakeHostOptions {
  // The store file's contents when the run starts.
  store?: Record<string, unknown>;
  // The clipboard's text; null while it holds none.
  clipboard?: string | null;
  // Facility or command ("plugin:store|set") -> the error text each of its calls fails with.
  failing?: Record<string, string>;
  // Facilities or commands whose calls wait in `pending` until the test answers or fails them.
  held?: string[];
}

export interface FakeHost {
  // The store resource id the load answers, and the folder the downloads say they saved into.
  readonly storeRid: number;
  readonly downloadsFolder: string;
  calls: HostCall[];
  // The store's in-memory map, and the file as the last save wrote it (null before any save).
  store: Record<string, unknown>;
  saved: Record<string, unknown> | null;
  clipboard: string | null;
  failing: Record<string, string>;
  held: string[];
  pending: HeldCall[];
  // The arguments of the calls to one facility or command, in order.
  argsOf(target: string): HostArgs[];
}

declare global {
  interface Window {
    __PICTORIUM_FAKE_HOST__?: FakeHost;
  }
}

// Installs the fake in this window and answers it. Runs inside the page for the browser tests, so
// it refers to nothing outside its own body.
export function installFakeHost(options: FakeHostOptions = {}): FakeHost {
  // The bridge carries JSON: neither side keeps a reference to the other's objects.
  const copy = <T>(value: T): T => (value === undefined ? value : JSON.parse(JSON.stringify(value)));

  const facilityOf = (command: string): HostFacility | null => {
    if (command.startsWith("plugin:store|")) return "store";
    if (command.startsWith("plugin:clipboard-manager|")) return "clipboard";
    if (command === "download_https_file") return "download";
    if (command === "open_external_url") return "opener";
    return null;
  };

  const host: FakeHost = {
    storeRid: 7,
    downloadsFolder: "/home/user/Downloads",
    calls: [],
    store: copy(options.store ?? {}),
    saved: null,
    clipboard: options.clipboard ?? null,
    failing: { ...options.failing },
    held: [...(options.held ?? [])],
    pending: [],
    argsOf: (target) =>
      host.calls.filter(({ command }) => command === target || facilityOf(command) === target).map(({ args }) => args),
  };

  const notFound = (command: string) => new Error(`Command ${command} not found`);

  // The host's answer to one call, or the Error it rejects with.
  const run = (command: string, args: HostArgs): unknown => {
    const facility = facilityOf(command);
    if (facility === null) throw notFound(command);
    const failure = host.failing[command] ?? host.failing[facility];
    if (failure !== undefined) throw new Error(failure);
    switch (command) {
      case "plugin:store|load":
        return host.storeRid;
      case "plugin:store|get": {
        const key = String(args.key);
        const exists = Object.hasOwn(host.store, key);
        return [exists ? copy(host.store[key]) : null, exists];
      }
      case "plugin:store|set":
        host.store[String(args.key)] = copy(args.value);
        return null;
      case "plugin:store|save":
        host.saved = copy(host.store);
        return null;
      case "plugin:clipboard-manager|write_text":
        host.clipboard = String(args.text);
        return null;
      case "plugin:clipboard-manager|read_text":
        if (host.clipboard === null) throw new Error("the clipboard holds no text");
        return host.clipboard;
      case "download_https_file":
        return `${host.downloadsFolder}/${String(args.filename)}`;
      case "open_external_url":
        return null;
      default:
        throw notFound(command);
    }
  };

  window.__PICTORIUM_FAKE_HOST__ = host;
  window.__PICTORIUM_IPC__ = {
    invoke(command, rawArgs) {
      const args: HostArgs = copy(rawArgs ?? {});
      host.calls.push({ command, args });
      const facility = facilityOf(command);
      return new Promise((resolve, reject) => {
        const settle = () => {
          try {
            resolve(run(command, args));
          } catch (error) {
            reject(error);
          }
        };
        if (host.held.includes(command) || (facility !== null && host.held.includes(facility))) {
          host.pending.push({ command, args, answer: settle, fail: (text) => reject(new Error(text)) });
        } else {
          settle();
        }
      });
    },
  };
  return host;
}

// Takes the fake and the seam away again: the page runs as without a host.
export function removeFakeHost(): void {
  delete window.__PICTORIUM_IPC__;
  delete window.__PICTORIUM_FAKE_HOST__;
}
