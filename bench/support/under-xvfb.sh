# Sourced by the benchmarks that open windows, from the repository's root:
#   source bench/support/under-xvfb.sh "$@"
# With no display, runs the calling script (one of bench/*.bench.sh) again, with the same arguments,
# under Xvfb (1280x1024, 24-bit) and a private session bus; with one, does nothing. The script is
# named from the root, where the caller has gone: its $0 may be relative to another folder.
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- "bench/$(basename "$0")" "$@"
fi
