#!/usr/bin/env bash
# Memory after use: the whole process tree's PSS after a search and a scroll through every category,
# Pictorium beside GNOME Characters (interleaved, warm caches, min / median / max), and the page's
# frame intervals during the scroll and the search (bench/memory/run.mjs). Goal: PSS within 1.1x of
# GNOME Characters.
# Usage: bench/memory.bench.sh [BUILD_DIR] [RUNS]   (runs under Xvfb when DISPLAY is unset)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
source bench/support/under-xvfb.sh "$@"
[[ -x $build/tests/pictorium_test_host ]] || { echo "build $build/tests/pictorium_test_host first"; exit 1; }
command -v xdotool >/dev/null && command -v import >/dev/null || { echo "needs xdotool and imagemagick"; exit 1; }
node bench/memory/run.mjs "$build" "${2:-5}"
