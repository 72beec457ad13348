#!/usr/bin/env bash
# Records what the desktop window shows while the engine runs, for the browser figures' pace
# (bench/web/figures.mjs): the real program on a private Xvfb, muted, driven with xdotool.
#   bench/web/window_record.sh BINARY OUT.gif SECONDS KEY...
# types the X key names KEY... into the window 120 ms apart, lets SECONDS pass, then ends the
# program with SIGTERM, which finishes its --record GIF in OUT.gif; the window then exits with
# the signal's status, 143, which is this script's success (any other status is a failure).
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: bench/web/window_record.sh BINARY OUT.gif SECONDS KEY..." >&2
  exit 2
fi
binary="$1"
gif="$2"
seconds="$3"
shift 3
if [ -z "${WINDOW_RECORD_INSIDE:-}" ]; then
  exec env WINDOW_RECORD_INSIDE=1 xvfb-run -a -s "-screen 0 1600x1200x24" "$0" "$binary" "$gif" "$seconds" "$@"
fi
"$binary" --mute --record "$gif" &
pid=$!
window=$(xdotool search --sync --name '^fourstroke' | head -n 1)
sleep 1
xdotool windowfocus --sync "$window"
xdotool key --delay 120 "$@"
sleep "$seconds"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
if [ "$status" -ne 143 ]; then
  echo "window_record.sh: the window exited with status $status after SIGTERM, not 143" >&2
  exit 1
fi
