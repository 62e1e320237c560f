import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";
import type { Page, Route } from "@playwright/test";
import { readCompiledConfig } from "../tools/page-build/config-plugin";

// The remote image hosts answered inside the browser: the built page's own addresses (read from the
// configuration its build read), fulfilled by route interception, never by the network.

const rootDir = fileURLToPath(new URL("..", import.meta.url));
const { services } = readCompiledConfig(rootDir, process.env);

export const PREVIEW_BASE = services.PREVIEW_IMAGE_BASE_URL;
export const GIF_RESOURCE_BASE = services.GIF_RESOURCE_BASE_URL;
export const ANIMATED_GIF_BASE = services.ANIMATED_GIF_BASE_URL;
const IMAGE_ORIGINS = new Set([PREVIEW_BASE, GIF_RESOURCE_BASE, ANIMATED_GIF_BASE]);

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** A PNG of one colour; browsers decode images by their content, whatever the path's extension. */
export function solidPng(width: number, height: number, [r, g, b]: [number, number, number]): Buffer {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8-bit RGB
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x += 1) row.set([r, g, b], 1 + x * 3);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(pixels)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

const IMAGE = solidPng(64, 64, [246, 190, 59]);

export interface ImageHosts {
  // Every address the page asked the image hosts for, in order.
  requests: string[];
}

/**
 * Answers every request to the three image hosts with an image, or with 404 for an address that
 * contains one of `failing`.
 */
export async function answerImageHosts(page: Page, failing: readonly string[] = []): Promise<ImageHosts> {
  const hosts: ImageHosts = { requests: [] };
  await page.route(
    (url) => IMAGE_ORIGINS.has(url.origin),
    (route: Route) => {
      const url = route.request().url();
      hosts.requests.push(url);
      if (failing.some((part) => url.includes(part))) return route.fulfill({ status: 404, body: "" });
      return route.fulfill({ status: 200, contentType: "image/png", body: IMAGE });
    },
  );
  return hosts;
}
