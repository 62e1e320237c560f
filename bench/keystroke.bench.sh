#!/usr/bin/env bash
# Keystroke to painted results in the real window (the test build of the host) and in headless
# Chromium, interleaved (bench/keystroke/run.mjs). Goal: "a" at most 100 ms median in the window.
# Usage: bench/keystroke.bench.sh [BUILD_DIR]   (runs under Xvfb when DISPLAY is unset)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
source bench/support/under-xvfb.sh "$@"
[[ -x $build/tests/pictorium_test_host ]] || { echo "build $build/tests/pictorium_test_host first"; exit 1; }
node bench/keystroke/run.mjs "$build"
