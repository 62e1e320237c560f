// An HTTPS server on 127.0.0.1 for the download tests and benchmark, with a test CA made at start.
// Usage: node loopback_https_server.mjs DIR HOST...
// Writes ca.pem into DIR, a certificate for every HOST (and 127.0.0.1), then prints one line:
// {"port": N, "ca": "DIR/ca.pem", "proxy_port": P}. Runs until killed.
//
// On proxy_port an HTTP proxy answers CONNECT for any host and port by a tunnel to the HTTPS
// server, so that a client which resolves names and picks ports itself (a web view, or the HTTP
// client told https_proxy) reaches the server for addresses such as https://HOST/path.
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
//   /target/...          200, the request target as the request line sent it (path and query)
//   any other path       the file DIR/www/PATH (query ignored) while it exists, else 404; read at
//                        each request, so a test serves, changes and withdraws files as it goes
import { execFileSync } from "node:child_process";
import { writeFileSync, readFileSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import net from "node:net";
import { extname, join, normalize } from "node:path";
import { gzipSync } from "node:zlib";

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

const server = https.createServer({
  key: readFileSync(`${dir}/server.key`),
  cert: readFileSync(`${dir}/server.pem`),
}, (req, res) => {
  const url = new URL(req.url, "https://loopback");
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
});

const TYPES = { ".gif": "image/gif", ".png": "image/png", ".webp": "image/webp" };
const www = join(dir, "www");
// The file under DIR/www for a request path, or null for a path that would leave it.
function wwwFile(pathname) {
  let decoded;
  try {
    decoded = decodeURIComponent(pathname);
  } catch {
    return null;
  }
  const file = normalize(join(www, decoded));
  return file.startsWith(`${www}/`) ? file : null;
}
server.keepAliveTimeout = 1000;

const proxy = http.createServer((req, res) => {
  res.writeHead(405);
  res.end("CONNECT only");
});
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
