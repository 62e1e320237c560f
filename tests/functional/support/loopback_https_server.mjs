// An HTTPS server on 127.0.0.1 for the download tests and benchmark, with a test CA made at start.
// Usage: node loopback_https_server.mjs DIR HOST...
// Writes ca.pem into DIR, a certificate for every HOST (and 127.0.0.1), then prints one line:
// {"port": N, "ca": "DIR/ca.pem", "proxy_port": P}. Runs until killed.
//
// On proxy_port an HTTP proxy answers CONNECT for any host and port by a tunnel to the HTTPS
// server, so that a client which resolves names and picks ports itself (a web view, or the HTTP
// client told https_proxy) reaches the server for addresses such as https://HOST/path. A plain
// request through the proxy (http://HOST/path) is answered as the HTTPS server would: a cleartext
// host serving the same routes and files.
//
// Routes:
//   /bytes/N?seed=S      200, N bytes of a pattern chosen by S, with Content-Length
//   /chunked/N?seed=S    200, the same bytes sent chunked, without a length
//   /endless             200, chunked, never ends
//   /status/N            status N, a short body unless N forbids one
//   /redirect/N          302 to /redirect/N-1; /redirect/0 answers 200 "redirected"
//   /redirect-to?to=URL  302 to URL
//   /stall               headers and 10 of 100 announced bytes, then nothing
//   /silent              reads the request and never answers
//   /gzip                a gzip-encoded body, sent whatever the request asked for
//   /headers             the request's headers as JSON
//   /filled/N?before=B&after=A  200 JSON: B, N bytes of "x", then A, with Content-Length; made as
//                        it is sent, so that N may be far larger than the memory it takes
//   /gzip-zeros/N        200 with Content-Encoding gzip: N zero bytes, compressed as they are
//                        sent (about a thousandth of N on the wire), chunked
//   /target/...          200, the request target as the request line sent it (path and query)
//   any other path       the file DIR/www/PATH (query ignored) while it exists, else 404; read at
//                        each request, so a test serves, changes and withdraws files as it goes
// Every answer allows any origin (Access-Control-Allow-Origin: *), and OPTIONS answers a preflight.
// A path for which the file DIR/routes/PATH exists is answered as the route that file names (a
// path and query above): how a test gives a fixed address such as a service's one of those routes.
import { execFileSync } from "node:child_process";
import { writeFileSync, readFileSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import net from "node:net";
import { extname, join, normalize } from "node:path";
import { createGzip, constants as zlibConstants, gzipSync } from "node:zlib";

const [dir, ...hosts] = process.argv.slice(2);
const openssl = (...args) => execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
openssl("req", "-x509", ...ec, "-keyout", `${dir}/ca.key`, "-out", `${dir}/ca.pem`, "-days", "2",
  "-subj", "/CN=Pictorium loopback test CA",
  "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign");
openssl("req", ...ec, "-keyout", `${dir}/server.key`, "-out", `${dir}/server.csr`,
  "-subj", `/CN=${hosts[0] ?? "localhost"}`);
const names = [...hosts, "localhost"].map((h) => `DNS:${h}`).concat("IP:127.0.0.1").join(",");
writeFileSync(`${dir}/server.ext`,
  `basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=${names}\n`);
openssl("x509", "-req", "-in", `${dir}/server.csr`, "-CA", `${dir}/ca.pem`, "-CAkey", `${dir}/ca.key`,
  "-CAcreateserial", "-out", `${dir}/server.pem`, "-days", "2", "-extfile", `${dir}/server.ext`);

// The byte at index i of the pattern for seed s; tests recompute it to check a saved file.
function pattern(length, seed) {
  const out = Buffer.allocUnsafe(length);
  for (let i = 0; i < length; i++) out[i] = (i * 31 + seed * 7 + (i >>> 9)) & 0xff;
  return out;
}
const cache = new Map();
function cachedPattern(length, seed) {
  const key = `${length}/${seed}`;
  if (!cache.has(key)) {
    if (cache.size > 64) cache.clear();
    cache.set(key, pattern(length, seed));
  }
  return cache.get(key);
}

// Writes `total` bytes made by chunk(length) to `out`, waiting whenever it is full, until done or
// the client goes away; then calls end.
function pumpBytes(out, total, chunk, end) {
  let sent = 0;
  const pump = () => {
    while (!out.destroyed && sent < total) {
      const piece = chunk(Math.min(65536, total - sent));
      sent += piece.length;
      if (!out.write(piece)) return out.once("drain", pump);
    }
    if (!out.destroyed) end();
  };
  pump();
}
const X = Buffer.alloc(65536, "x");
const ZEROS = Buffer.alloc(65536);

function handle(req, res) {
  // A page's own fetch reaches the server from another origin: every answer allows any origin,
  // and a preflight is answered for what it asks.
  res.setHeader("Access-Control-Allow-Origin", "*");
  if (req.method === "OPTIONS") {
    res.writeHead(204, {
      "Access-Control-Allow-Methods": req.headers["access-control-request-method"] ?? "GET",
      "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] ?? "",
    });
    res.end();
    return;
  }
  let url = new URL(req.url, "https://loopback");
  const routed = routeOf(url.pathname);
  if (routed) url = new URL(routed, "https://loopback");
  const parts = url.pathname.split("/").filter(Boolean);
  const seed = Number(url.searchParams.get("seed") ?? 0);
  const n = Number(parts[1]);
  switch (parts[0]) {
    case "bytes": {
      const body = cachedPattern(n, seed);
      res.writeHead(200, { "Content-Type": "image/gif", "Content-Length": body.length });
      res.end(body);
      return;
    }
    case "chunked": {
      const body = cachedPattern(n, seed);
      res.writeHead(200, { "Content-Type": "image/gif" });
      let at = 0;
      const pump = () => {
        while (at < body.length) {
          const next = Math.min(at + 65536, body.length);
          const more = res.write(body.subarray(at, next));
          at = next;
          if (!more) return res.once("drain", pump);
        }
        res.end();
      };
      pump();
      return;
    }
    case "endless": {
      const chunk = pattern(65536, 1);
      res.writeHead(200, { "Content-Type": "image/gif" });
      const pump = () => {
        while (!res.destroyed && res.write(chunk));
        if (!res.destroyed) res.once("drain", pump);
      };
      res.on("close", () => res.removeAllListeners("drain"));
      pump();
      return;
    }
    case "status": {
      const bare = n === 204 || n === 304 || (n >= 100 && n < 200);
      res.writeHead(n, bare ? {} : { "Content-Type": "text/plain" });
      res.end(bare ? undefined : `status ${n}`);
      return;
    }
    case "redirect":
      if (n > 0) {
        res.writeHead(302, { Location: `/redirect/${n - 1}` });
        res.end();
      } else {
        res.writeHead(200, { "Content-Type": "text/plain" });
        res.end("redirected");
      }
      return;
    case "redirect-to":
      res.writeHead(302, { Location: url.searchParams.get("to") });
      res.end();
      return;
    case "stall":
      res.writeHead(200, { "Content-Length": 100 });
      res.write(Buffer.alloc(10, 0x47));
      return;
    case "silent":
      return;
    case "gzip": {
      const body = gzipSync(Buffer.from("GIF89a pretend image ".repeat(64)));
      res.writeHead(200, { "Content-Encoding": "gzip", "Content-Length": body.length });
      res.end(body);
      return;
    }
    case "headers":
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify(req.headers));
      return;
    case "filled": {
      const before = Buffer.from(url.searchParams.get("before") ?? "");
      const after = Buffer.from(url.searchParams.get("after") ?? "");
      res.writeHead(200, { "Content-Type": "application/json", "Content-Length": before.length + n + after.length });
      res.write(before);
      pumpBytes(res, n, (length) => X.subarray(0, length), () => res.end(after));
      return;
    }
    case "gzip-zeros": {
      res.writeHead(200, { "Content-Type": "application/json", "Content-Encoding": "gzip" });
      const gzip = createGzip({ level: zlibConstants.Z_BEST_COMPRESSION });
      gzip.pipe(res);
      res.on("close", () => gzip.destroy());
      pumpBytes(gzip, n, (length) => ZEROS.subarray(0, length), () => gzip.end());
      return;
    }
    case "target":
      res.writeHead(200, { "Content-Type": "text/plain" });
      res.end(req.url);
      return;
    default: {
      const file = wwwFile(url.pathname);
      let body;
      try {
        body = file && readFileSync(file);
      } catch {
        body = undefined;
      }
      if (!body) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream", "Content-Length": body.length });
      res.end(body);
    }
  }
}

const server = https.createServer({
  key: readFileSync(`${dir}/server.key`),
  cert: readFileSync(`${dir}/server.pem`),
}, handle);

const TYPES = { ".gif": "image/gif", ".png": "image/png", ".webp": "image/webp" };
const www = join(dir, "www");
const routes = join(dir, "routes");
// The file under `root` for a request path, or null for a path that would leave it.
function fileUnder(root, pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  const file = normalize(join(root, decoded));
  return file.startsWith(`${root}/`) ? file : null;
}
const wwwFile = (pathname) => fileUnder(www, pathname);
// The route a test gave the path, or null.
function routeOf(pathname) {
  const file = fileUnder(routes, pathname);
  try {
    return file && readFileSync(file, "utf8");
  } catch {
    return null;
  }
}
server.keepAliveTimeout = 1000;

const proxy = http.createServer(handle);
proxy.on("connect", (req, client, head) => {
  const upstream = net.connect(server.address().port, "127.0.0.1", () => {
    client.write("HTTP/1.1 200 Connection Established\r\n\r\n");
    if (head.length > 0) upstream.write(head);
    upstream.pipe(client);
    client.pipe(upstream);
  });
  const close = () => {
    upstream.destroy();
    client.destroy();
  };
  upstream.on("error", close);
  client.on("error", close);
});

server.listen(0, "127.0.0.1", () => {
  proxy.listen(0, "127.0.0.1", () => {
    const ready = { port: server.address().port, ca: `${dir}/ca.pem`, proxy_port: proxy.address().port };
    process.stdout.write(`${JSON.stringify(ready)}\n`);
  });
});
