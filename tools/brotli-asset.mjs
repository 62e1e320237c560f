// The embedded page table's compression, shared by the embedder and by tools that report a file's
// stored size in that table: one Brotli stream, quality 11, 22-bit window.
import { brotliCompressSync, constants } from "node:zlib";

/** One complete Brotli stream of `raw`, as the embedded table stores it. */
export function compressAsset(raw) {
  return brotliCompressSync(raw, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_LGWIN]: 22,
      [constants.BROTLI_PARAM_SIZE_HINT]: raw.length,
    },
  });
}
