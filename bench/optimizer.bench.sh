#!/usr/bin/env bash
# The optimizer page in headless Chromium with 50 history items: the page shown, and a keystroke
# in its input field, each to the next frame painted.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/optimizer/run.mjs
