#!/usr/bin/env bash
# Catalogue search against emoji-mart's: search time per query, build time at load, retained heap.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node --expose-gc bench/search/run.mjs
