#!/usr/bin/env bash
# Start-up: time from exec to the first frame that shows each program's emoji grid, and the whole
# process tree's PSS 3 s later, for
#   pictorium         the test build of the host: the first frame drawn after the page committed its
#                     first emoji grid (bench/startup/probe.c, mode grid)
#   gnome-characters  its first frame, which already holds its emoji grid
#   empty-gtk4        an empty GTK 4 window of our size: its first frame
# printed as min/median/max with the ratios ours/peer: of the medians, and the range of the ratios
# within a round. Goals: Pictorium's median at most 1.1x GNOME Characters', and the page's own
# stages (its navigation's start to the grid's frame) at most 150 ms.
#
# The comparison is fair: every program keeps one profile (HOME and XDG folders) over all its runs,
# all of them share one Mesa shader cache (GNOME Characters and the empty window draw with GL over
# llvmpipe and would otherwise compile their shaders on every start), each runs once untimed first,
# and the runs are interleaved: a round runs every program once, in an order that rotates.
# Usage: bench/startup.bench.sh [BUILD_DIR]   STARTUP_RUNS=N rounds (default 9); STARTUP_BEFORE=HOST
# adds another build's test host to the rounds; runs under Xvfb with a private session bus when
# DISPLAY is unset.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
source bench/support/under-xvfb.sh "$@"

out=bench/out/startup
mkdir -p "$out"
cc -O2 -o "$out/probe" bench/startup/probe.c $(pkg-config --cflags --libs x11 xdamage)
cc -O2 -o "$out/empty_window" bench/startup/empty_window.c $(pkg-config --cflags --libs gtk4)
host=$build/tests/pictorium_test_host
[[ -x $host ]] || { echo "build $host first (cmake --build $build --target pictorium_test_host)"; exit 1; }

runs=${STARTUP_RUNS:-9}
root=$(mktemp -d /tmp/pictorium-startup-XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/shader-cache"

names=(pictorium)
commands=("grid:400 $host")
# STARTUP_BEFORE names another build's test host (e.g. the one before a change), run in the same
# interleaved rounds, so that the two builds are compared under the same load.
if [[ -n ${STARTUP_BEFORE:-} ]]; then
  [[ -x $STARTUP_BEFORE ]] || { echo "STARTUP_BEFORE: $STARTUP_BEFORE is not an executable"; exit 1; }
  names+=(pictorium-before)
  commands+=("grid:400 $STARTUP_BEFORE")
fi
if command -v gnome-characters >/dev/null; then
  names+=(gnome-characters)
  commands+=("colours:400 gnome-characters")
else
  echo "gnome-characters is not installed (tools/install-deps.sh --bench): no peer to compare with"
fi
names+=(empty-gtk4)
commands+=("paint $out/empty_window")

# One run of program $1 (an index): prints the probe's line.
sample() {
  local home=$root/${names[$1]}
  mkdir -p "$home/.local/share" "$home/.cache" "$home/.config"
  # shellcheck disable=SC2086 # the command is a probe mode and a program, split on purpose
  HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
    MESA_SHADER_CACHE_DIR=$root/shader-cache GDK_BACKEND=x11 "$out/probe" ${commands[$1]} || true
}

load_before=$(cut -d' ' -f1 /proc/loadavg)
for i in "${!names[@]}"; do sample "$i" >/dev/null; done
results=$root/results
for round in $(seq "$runs"); do
  for k in "${!names[@]}"; do
    i=$(((k + round) % ${#names[@]}))
    echo "${names[$i]} $round $(sample "$i")" >>"$results"
  done
done
load_after=$(cut -d' ' -f1 /proc/loadavg)

# Field $2 of the lines of program $1, as "min median max" (median of an even count: the mean of
# the middle two), "nan" when no run showed the window.
stats() {
  awk -v name="$1" -v key="$2" '$1 == name { for (i = 3; i <= NF; i++) if (index($i, key "=") == 1) print substr($i, length(key) + 2) }' \
    "$results" | { grep -v nan || true; } | sort -n |
    awk '{ v[NR] = $1 } END {
      if (!NR) { print "nan nan nan"; exit }
      m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%s %s %s\n", v[1], m, v[NR] }'
}

echo "start-up, exec to the first frame showing the emoji grid: $runs interleaved rounds, warm profiles," \
  "one warm shader cache (load average $load_before -> $load_after on $(nproc) cores)"
printf '%-18s %7s %7s %7s   %s\n' program "min ms" median max "tree PSS MiB (median)"
declare -A median
for name in "${names[@]}"; do
  read -r lo mid hi <<<"$(stats "$name" startup_ms)"
  read -r _ pss _ <<<"$(stats "$name" pss_kib)"
  median[$name]=$mid
  printf '%-18s %7s %7s %7s   %s\n' "$name" "$lo" "$mid" "$hi" "$(awk -v k="$pss" 'BEGIN { printf k == "nan" ? "nan" : "%.1f", k / 1024 }')"
  if [[ $name == pictorium ]]; then pss_ours=$pss; fi
  declare "pss_${name//-/_}=$pss"
done
for name in "${names[@]}"; do
  [[ $name == pictorium* ]] || continue
  # The page's own stages: from its navigation's start to the grid's frame on screen, per run.
  own=$(awk -v name="$name" '$1 == name { s = n = ""; for (i = 3; i <= NF; i++) {
      if (index($i, "startup_ms=") == 1) s = substr($i, 12); if (index($i, "nav_ms=") == 1) n = substr($i, 8) }
      if (s != "" && n != "" && s != "nan" && n != "nan") print s - n }' "$results" | sort -n |
    awk '{ v[NR] = $1 } END { if (!NR) print "nan"; else print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
  printf '%s, medians of the page'"'"'s marks: navigation starts %s ms, module script run %s ms, first grid committed %s ms;' \
    "$name" "$(stats "$name" nav_ms | cut -d' ' -f2)" "$(stats "$name" scripts_ms | cut -d' ' -f2)" \
    "$(stats "$name" grid_ms | cut -d' ' -f2)"
  printf ' navigation start to the grid'"'"'s frame %s ms\n' "$own"
done

for name in "${names[@]:1}"; do
  pss_var="pss_${name//-/_}"
  awk -v name="$name" -v ours="${median[pictorium]}" -v peer="${median[$name]}" -v po="$pss_ours" -v pp="${!pss_var}" '
    $1 == "pictorium" { sub("startup_ms=", "", $3); o[$2] = $3 }
    $1 == name { sub("startup_ms=", "", $3); p[$2] = $3 }
    END {
      lo = hi = ""
      for (r in o) if ((r in p) && o[r] != "nan" && p[r] != "nan" && p[r] > 0) {
        x = o[r] / p[r]
        if (lo == "" || x < lo) lo = x
        if (hi == "" || x > hi) hi = x
      }
      if (peer == "nan" || peer <= 0) { printf "pictorium / %s: no figure\n", name; exit }
      printf "pictorium / %-16s start-up %.2fx (within a round %.2fx-%.2fx)   PSS %s\n", name, ours / peer, lo, hi,
        (pp > 0 && po != "nan" ? sprintf("%.2fx", po / pp) : "nan")
    }' "$results"
done
if [[ -n ${median[gnome-characters]:-} ]]; then
  awk -v ours="${median[pictorium]}" -v peer="${median[gnome-characters]}" 'BEGIN {
    met = ours != "nan" && peer != "nan" && ours <= 1.1 * peer
    printf "goal: start-up at most 1.1x GNOME Characters'"'"' median: %s (%.2fx)\n", met ? "met" : "not met", ours / peer }'
fi
echo "goal: the page's own stages, navigation start to the grid's frame, at most 150 ms (median above)"
