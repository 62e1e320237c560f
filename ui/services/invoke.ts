// The page's one seam to the native host. The host's shell installs `window.__PICTORIUM_IPC__` in
// the top frame of the application's own origin; in any other page (a browser, a test) it is absent
// and every call fails, so the callers' web-view fallbacks take over.

export type CommandArgs = Record<string, unknown>;

interface HostIpc {
  invoke(command: string, args: CommandArgs): Promise<unknown>;
}

declare global {
  interface Window {
    __PICTORIUM_IPC__?: HostIpc;
  }
}

export const HOST_UNAVAILABLE = "host_unavailable";

// Resolves with the command's JSON answer; rejects with an Error whose message is the host's error
// text unchanged (`host_unavailable` without a host).
export async function invoke<T = unknown>(command: string, args: CommandArgs = {}): Promise<T> {
  const ipc = typeof window === "undefined" ? undefined : window.__PICTORIUM_IPC__;
  if (!ipc) throw new Error(HOST_UNAVAILABLE);
  try {
    return (await ipc.invoke(command, args)) as T;
  } catch (error) {
    throw error instanceof Error ? error : new Error(String(error));
  }
}
