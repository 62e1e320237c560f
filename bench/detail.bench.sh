#!/usr/bin/env bash
# The detail pane in headless Chromium: a click to the new emoji painted in the pane, the extras'
# render, and the animated-emoji data's arrival.
set -euo pipefail
cd "$(dirname "$0")/.."
exec node bench/detail/run.mjs
