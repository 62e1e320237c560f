#!/usr/bin/env bash
# make run without a display: runs the app under Xvfb with a private session bus. A stale bus
# address aborts WebKit's sandbox proxy, and no bus at all lets GLib autolaunch daemons that
# outlive the app.
# Usage: tools/run-headless.sh APP [ARGS...]
#
# The bus daemons write lines that say nothing about the app, on every such run; they are left out
# so that what the app itself reports stands out. Only lines holding these exact texts are dropped:
# - "Failed to set fd limit to 65536: Operation not permitted": dbus-daemon run as root without the
#   right to raise its hard limit (a container); a private bus with a handful of clients needs
#   nowhere near that many descriptors.
# - the activation of the accessibility bus and its registry, which GTK and WebKit start on
#   demand: these report success. A failed activation still shows.
set -u

echo "No display: $(basename "$1") runs under Xvfb, where its window cannot be seen; end it with Ctrl+C." >&2

benign=(
  -e 'Failed to set fd limit to 65536: Operation not permitted'
  -e "Activating service name='org.a11y.Bus'"
  -e "Successfully activated service 'org.a11y.Bus'"
  -e "Activating service name='org.a11y.atspi.Registry'"
  -e "Successfully activated service 'org.a11y.atspi.Registry'"
  -e 'SpiRegistry daemon is running with well-known name - org.a11y.atspi.Registry'
)
# Ctrl+C is for this script, which ends the app (below): the filter outlives it to pass on the
# app's last lines.
quiet() {
  trap '' INT
  grep --line-buffered -v -F "${benign[@]}"
}

pidfile=$(mktemp)
trap 'rm -f "$pidfile"' EXIT
# The run gets a session of its own, so that Ctrl+C reaches neither the bus nor the X server: the
# script ends the app, and they end after it as after any quit, with nothing reported as failed.
# Each output stream goes through the filter back to where it was going (the registry writes to
# standard output).
setsid xvfb-run -a -s "-screen 0 1280x1024x24" \
  dbus-run-session -- sh -c 'echo $$ >"$0" && exec "$@"' "$pidfile" "$@" \
  > >(quiet) 2> >(quiet >&2) &
run=$!
ended_by=""
end_app() {
  ended_by=$1
  [ -s "$pidfile" ] && kill -TERM "$(cat "$pidfile")" 2>/dev/null
}
trap 'end_app INT' INT
trap 'end_app TERM' TERM
# A trapped signal interrupts wait: wait again until the run has ended.
while :; do
  wait "$run"
  status=$?
  kill -0 "$run" 2>/dev/null || break
done
# Ended by Ctrl+C (or a TERM): end the same way, so that make reports an interrupt, not a failure.
if [ -n "$ended_by" ]; then
  trap - "$ended_by"
  kill -s "$ended_by" $$
fi
exit "$status"
