#!/usr/bin/env bash
# The browsing window in headless Chromium: first grid painted, keystroke to results painted,
# and the built script module's size.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/page/run.mjs
