#!/bin/sh
# Runs a command on the desktop's display, or on a private virtual display of its own when
# none is set, so window tests run the same on a desktop, a server and in CI.
set -eu
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$@"
fi

workdir=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$workdir"' EXIT
# -displayfd: the server picks a free display number itself and writes it once it accepts
# connections, so parallel test runs never race for the same display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$workdir/display" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
  [ -s "$workdir/display" ] && break
  if ! kill -0 "$xvfb_pid" 2>/dev/null; then
    cat "$workdir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.05
done
[ -s "$workdir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$workdir/display")"
export DISPLAY
# No accessibility bus or session services are needed by the tests.
export NO_AT_BRIDGE=1
"$@"
