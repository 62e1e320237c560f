#!/usr/bin/env bash
# Start-up: time from exec to the page's first painted frame (median of 5) and the whole process
# tree's PSS 3 s later, for Pictorium, GNOME Characters (time to its emoji grid) and an empty GTK 4
# window, printed with the ratios ours/peer. Goal: first paint within 1.0x of GNOME Characters.
# Usage: bench/startup.bench.sh [BUILD_DIR]   (runs under Xvfb when DISPLAY is unset)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "$0" "$@"
fi

out=bench/out/startup
mkdir -p "$out"
cc -O2 -o "$out/probe" bench/startup/probe.c $(pkg-config --cflags --libs x11)
cc -O2 -o "$out/empty_window" bench/startup/empty_window.c $(pkg-config --cflags --libs gtk4)
host=$build/tests/pictorium_test_host
[[ -x $host ]] || { echo "build $host first (cmake --build $build --target pictorium_test_host)"; exit 1; }

runs=5
# One sample: a fresh HOME and XDG folders, so that no run reuses another's profile or caches.
sample() {
  local home
  home=$(mktemp -d /tmp/pictorium-bench-XXXXXX)
  mkdir -p "$home/.local/share" "$home/.cache" "$home/.config"
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
    GDK_BACKEND=x11 "$out/probe" "$@" || true
  rm -rf "$home"
}

# Median of the runs' start-up times, and the PSS of the median run.
measure() {
  local name=$1
  shift
  local lines=()
  for _ in $(seq $runs); do lines+=("$(sample "$@")"); done
  printf '%s\n' "${lines[@]}" | sed -n 's/startup_ms=\([0-9.na]*\) pss_kib=\([0-9]*\)/\1 \2/p' | sort -n |
    awk -v name="$name" '{ t[NR]=$1; p[NR]=$2 } END { m=int((NR+1)/2); printf "%s %s %s\n", name, t[m], p[m] }'
}

results=$(
  measure pictorium control "$host"
  if command -v gnome-characters >/dev/null; then measure gnome-characters colours:400 gnome-characters; fi
  measure empty-gtk4 paint "$out/empty_window"
)

echo "$results" | awk '
  { t[$1]=$2; p[$1]=$3; order[NR]=$1 }
  END {
    printf "%-18s %12s %14s\n", "program", "startup ms", "tree PSS MiB"
    for (i = 1; i <= NR; i++) printf "%-18s %12s %14.1f\n", order[i], t[order[i]], p[order[i]] / 1024
    for (i = 2; i <= NR; i++) {
      peer = order[i]
      if (t[peer] > 0 && p[peer] > 0)
        printf "pictorium / %-16s startup %.2fx   PSS %.2fx\n", peer, t["pictorium"] / t[peer], p["pictorium"] / p[peer]
    }
    if ("gnome-characters" in t)
      printf "goal: first paint within 1.0x of GNOME Characters: %s\n", (t["pictorium"] <= t["gnome-characters"] ? "met" : "not met")
  }'
