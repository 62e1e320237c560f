#!/usr/bin/env bash
# The animated-emoji data: fetch + validate + index in headless Chromium, allocation per lookup.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node --expose-gc --min-semi-space-size=64 --max-semi-space-size=64 bench/animated-data/run.mjs
