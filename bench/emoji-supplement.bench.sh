#!/usr/bin/env bash
# The emoji supplement font: its size, its share of the executable, its effect on the embedded page
# table and on start-up (bench/emoji-supplement/run.mjs).
# Usage: bench/emoji-supplement.bench.sh [BUILD_DIR]   (runs under Xvfb when DISPLAY is unset)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
source bench/support/under-xvfb.sh "$@"
[[ -x $build/tests/pictorium_test_host ]] || { echo "build $build/tests/pictorium_test_host first"; exit 1; }
node bench/emoji-supplement/run.mjs "$build"
