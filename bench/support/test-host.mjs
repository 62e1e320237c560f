// What the window benchmarks share: a throwaway profile, and the test build of the host
// (tests/functional/host) driven through its control socket. Launched with PICTORIUM_TEST_CONTROL
// naming a Unix socket we listen on, the host connects back and answers newline-delimited
// requests {"id":N,"eval":"<async function body>"} with {"id":N,"ok":bool,"value"|"error"}.
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

// An `evaluate` body that answers true once the page has loaded, rendered into its root and painted
// (two frames later); poll it with `until`.
export const PAGE_SHOWN = `const root = document.getElementById('root');
  if (document.readyState !== 'complete' || !root || root.childElementCount === 0) return false;
  await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  return true;`;

// A fresh HOME (named `prefix`...) with its XDG folders inside, and the environment that points a
// GTK program at it on X11. `cache`, when given, is the cache folder instead: a warm one that
// several launches share (fontconfig, Mesa's shader cache).
export function throwawayHome(prefix, cache) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const folders = {
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: cache ?? join(home, ".cache"),
    XDG_CONFIG_HOME: join(home, ".config"),
  };
  for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true });
  return { home, env: { ...process.env, HOME: home, ...folders, GDK_BACKEND: "x11" } };
}

// Ends `child` with SIGTERM, or SIGKILL when it has not exited 5 s later; resolves once it has.
export async function stopProcess(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once("exit", done));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
  await ended;
  clearTimeout(timer);
}

// Launches the test host `executable` in a throwaway home (`throwawayHome(homePrefix, cache)`) and
// resolves once it has connected its control socket, with
//   pid           the host's process id;
//   spawnedAt     performance.now() when it was spawned;
//   evaluate(b)   runs `b` as an async function body in the page and resolves with its result
//                 (rejects with the page's error);
//   until(b, ms)  evaluates `b` every `ms` until it answers something truthy;
//   close()       stops the host and removes its home.
// A host that exits before it connects rejects the launch, and one that goes away rejects what is
// still waiting, instead of leaving the benchmark hanging.
export async function launchTestHost(executable, { homePrefix = "pictorium-bench-", cache } = {}) {
  const { home, env } = throwawayHome(homePrefix, cache);
  const socket = join(home, "control.sock");
  const server = createServer();
  const accepted = new Promise((done) => server.once("connection", done));
  await new Promise((done) => server.listen(socket, done));
  const spawnedAt = performance.now();
  const host = spawn(executable, [], { env: { ...env, PICTORIUM_TEST_CONTROL: socket }, stdio: "ignore" });
  const exited = new Promise((_, fail) =>
    host.once("exit", (code, signal) => fail(new Error(`${executable} exited (${signal ?? code}) before it connected`))),
  );
  let connection;
  try {
    connection = await Promise.race([accepted, exited]);
  } catch (error) {
    server.close();
    rmSync(home, { recursive: true, force: true });
    throw error;
  } finally {
    exited.catch(() => {});
  }
  server.close();

  const waiting = new Map();
  let next = 1;
  let buffer = "";
  connection.setEncoding("utf8");
  connection.on("data", (chunk) => {
    buffer += chunk;
    for (let nl; (nl = buffer.indexOf("\n")) >= 0; buffer = buffer.slice(nl + 1)) {
      const reply = JSON.parse(buffer.slice(0, nl));
      waiting.get(reply.id)?.(reply);
      waiting.delete(reply.id);
    }
  });
  connection.on("close", () => {
    for (const answer of waiting.values()) answer({ ok: false, error: "the test host closed its control socket" });
    waiting.clear();
  });
  // A socket error is followed by "close", which answers whatever still waits.
  connection.on("error", () => {});

  const evaluate = (body) =>
    new Promise((done, fail) => {
      const id = next++;
      waiting.set(id, (reply) => (reply.ok ? done(reply.value) : fail(new Error(reply.error))));
      connection.write(`${JSON.stringify({ id, eval: body })}\n`);
    });
  return {
    pid: host.pid,
    spawnedAt,
    evaluate,
    async until(body, everyMs = 10) {
      while (!(await evaluate(body))) await new Promise((done) => setTimeout(done, everyMs));
    },
    async close() {
      await stopProcess(host);
      connection.destroy();
      rmSync(home, { recursive: true, force: true });
    },
  };
}
