// Prints a corpus of hostile URLs, one JSON object a line, with what Node's WHATWG URL parser makes
// of each: {"input", "ok", "host", "href"}. Read by whatwg_url_differential_test.
// Usage: node whatwg_url_corpus.mjs [COUNT] [SEED]
const count = Number(process.argv[2] ?? 60000);
let seed = Number(process.argv[3] ?? 20240611) >>> 0;

// mulberry32: the same corpus for the same seed on every machine.
function random() {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const pick = (list) => list[Math.floor(random() * list.length)];
const chance = (p) => random() < p;

const schemes = ["https", "https", "https", "HTTPS", "hTtPs", "http", "ftp", "file", "ws", "wss",
  "foo", "mailto", "javascript", "data", "h-t.t+p", "1https", "", "https ", "htt\u00fcps"];
const separators = ["://", "://", "://", ":", ":/", ":///", ":\\\\", ":/\\", ":\\/", "://\\",
  ":////", ":\t//", ": //", "://\n"];
const userinfos = ["", "", "", "", "user@", "user:pass@", "a@b@", "@", ":@", ":", "fonts.gstatic.com@",
  "u%40x@", "a:b:c@", "\u00fc:\u00e9@", "%@", "a b@", "x\\y@", "evil.example#@", "us er:p@ss@",
  "fonts.gstatic.com:443@", "[::1]@", "a/b@"];
const hosts = ["fonts.gstatic.com", "fonts.gstatic.com", "FONTS.GSTATIC.COM", "Fonts.GStatic.com",
  "fonts.gstatic.com.", "fonts.gstatic.com..", "evil.fonts.gstatic.com", "fonts.gstatic.com.evil",
  "fonts.gstatic.co", "fonts%2Egstatic%2Ecom", "%66onts.gstatic.com", "fonts%2egstatic.com",
  "\uff46\uff4f\uff4e\uff54\uff53.gstatic.com", "fonts\u3002gstatic\u3002com", "fonts\uff0egstatic.com",
  "f\u00f6nts.gstatic.com", "xn--fnts-5qa.gstatic.com", "XN--FNTS-5QA.gstatic.com", "xn--n3h.com",
  "\u2603.com", "m\u00fcnchen.de", "fa\u00df.de", "\u03c2.gr", "\u0627\u0644\u0639\u0631\u0628\u064a\u0629.example",
  "\u0627a.com", "a\u200cb.com", "a\u200db.com", "\u0915\u094d\u200d.com", "ab--c.com", "-x-.com",
  "xn--", "xn--a", "xn--a.com", "xn--zca.com", "xn---.com", "\ud83d\ude00.com", "\u2167.com", "\u00ad.com",
  "a\u00adb.com", "\ufeff.com", "a\ufe0fb.com", "\u0301a.com", "\ud835\udc00.com", "\u00c5.com",
  "A\u030a.com", "\u212b.com", "127.0.0.1", "0x7f.1", "0x7F.0.0.1", "2130706433", "0177.0.0.1",
  "0177.0.0.08", "1.2.3.4.5", "1.2.3.256", "1.2.65536", "1.16777216", "4294967295", "4294967296",
  "999999999999999999999", "0x", "0x.0x", "1.2.3.", "1.2.3..", "foo.0x", "foo.09", "foo.0x1g",
  "09.com", "a.b.c.d.1", "1.com.2", "0.0.0.0", "[::1]", "[::]", "[::ffff:127.0.0.1]",
  "[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8:9]", "[1::2::3]", "[::1", "::1]", "[g::]", "[0:0:0:0:0:0:0:1]",
  "[1:0:0:2:0:0:0:3]", "[::1.2.3.4]", "[::1.2.3]", "[::01.2.3.4]", "[1:2:3:4:5:6:1.2.3.4]",
  "[1:2:3:4:5:6:7:1.2.3.4]", "[FFFF::]", "[fe80::1%25eth0]", "a b", "a%20b", "a\u00a0b", "a<b", "a>b",
  "a^b", "a|b", "a%00b", "a%", "a%zz", "%", "%25", "%41%42", "a*b", "a_b", "a~b", "a!b", "a$b",
  "a'b", "a(b)", "a,b", "a;b", "a=b", "a+b", "a&b", "a{b}", "a\"b", "a`b", "a\u007fb", "a\u0001b", "",
  "a..b", ".", "..", ".a", "localhost", "LOCALHOST", "%F0%9F%98%80.com", "%C3%BC.de", "%FF.com",
  "%C3.com", "%ed%a0%80.com", "\u0130.com", "\u1e9e.com", "\u00e0\u0301.com", "\u3002", "\uff0e.com",
  "example.com", "gstatic.com", "fonts.googleapis.com"];
const ports = ["", "", "", "", "", ":", ":443", ":0443", ":00443", ":8443", ":80", ":0", ":65535",
  ":65536", ":99999999999999", ":-1", ":8a", ":+1", ": 1", ":1 ", ":21", "::443"];
const paths = ["", "", "/", "/s/e/notoemoji/latest/1f600/512.gif", "/a/../b", "/a/./b/.",
  "/%2e%2E/x", "/%2e/", "/.%2E/..", "\\a\\b", "/a b", "/\u00fc", "/./.", "/..", "/../..",
  "/a?b#c", "?q=1", "#frag", "/{}^`|", "/%zz", "/a\"<>", "?'\"<>`", "#`{}\" <>", "/?#", "//x",
  "/C:/x", "/c|/x", "/C|", "/;a=b", "/a%2fb", "?a=\u00fc&b=%zz", "#\u00fc", "/\ud83d\ude00",
  "/\u0000", "/\u007f", "/a\u0001", "?\u0000#\u0000", "/a\tb\nc\rd"];
const whitespace = ["", "", "", "", " ", "  ", "\t", "\n", "\r\n", "\u0000", "\u001f", "\u000b",
  "\u00a0", "\u3000", "\ufeff", "\u0000 \t"];
const hostile = ["/", "\\", "@", ":", "#", "?", ".", "%", "[", "]", " ", "\t", "\n", "\r", "\u0000",
  "\u0001", "\u001f", "\u007f", "\u00a0", "\u00fc", "\u00df", "\u200c", "\u200d", "\u3002", "\uff0e",
  "\u2603", "\ud83d\ude00", "%2e", "%40", "%2F", "%00", "x", "0", "9", "-", "_", "~", "^", "|",
  "xn--", "\ufffd", "\u0301", "\u0627", "<", ">", "\"", "'", "`", "{", "}", "="];

function wellFormed() {
  let url = pick(whitespace);
  url += pick(schemes) + pick(separators);
  if (chance(0.3)) url += pick(userinfos);
  url += chance(0.15) ? `${pick(hosts)}.${pick(hosts)}` : pick(hosts);
  url += pick(ports);
  url += chance(0.2) ? pick(paths) + pick(paths) : pick(paths);
  url += pick(whitespace);
  return url;
}

function mutate(url) {
  const chars = Array.from(url);
  const edits = 1 + Math.floor(random() * 3);
  for (let i = 0; i < edits; i++) {
    const at = Math.floor(random() * (chars.length + 1));
    const op = random();
    if (op < 0.5) chars.splice(at, 0, pick(hostile));
    else if (op < 0.75 && chars.length) chars.splice(Math.min(at, chars.length - 1), 1);
    else if (chars.length) chars[Math.min(at, chars.length - 1)] = pick(hostile);
  }
  return chars.join("");
}

const out = [];
for (let i = 0; i < count; i++) {
  const input = chance(0.55) ? wellFormed() : mutate(wellFormed());
  let row;
  try {
    const u = new URL(input);
    row = { input, ok: true, host: u.hostname, href: u.href };
  } catch {
    row = { input, ok: false };
  }
  out.push(JSON.stringify(row));
  if (out.length === 2000) {
    process.stdout.write(out.join("\n") + "\n");
    out.length = 0;
  }
}
if (out.length) process.stdout.write(out.join("\n") + "\n");
