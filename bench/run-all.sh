#!/usr/bin/env bash
# Runs every benchmark; each prints its figures and, where it has a peer, the ratio ours/peer.
# Usage: bench/run-all.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for b in "$build"/bench/*_bench; do
  [[ -x $b ]] || continue
  echo "== $(basename "$b")"
  "$b"
done
for s in bench/*.bench.sh; do
  [[ -f $s ]] || continue
  echo "== $(basename "$s")"
  bash "$s" "$build"
done
