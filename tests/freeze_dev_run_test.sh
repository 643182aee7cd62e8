#!/usr/bin/env bash
# `tools/freeze-dev run` on a machine without a display says so, and how to
# run headless, before it installs or builds anything.
set -euo pipefail
here=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$home" \
  timeout 30 "$here/tools/freeze-dev" run >"$home/out" 2>"$home/err" || status=$?
fail() { echo "freeze_dev_run_test: $*"; cat "$home/out" "$home/err"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, not 1"
grep -q 'no display' "$home/err" || fail "it did not say there is no display"
grep -q 'xvfb-run -a tools/freeze-dev run' "$home/err" || fail "it did not say how to run headless"
[ ! -s "$home/out" ] || fail "it printed more than the advice"
[ ! -e "$home/freeze-drive-d" ] || fail "it went on to map drive d:"
echo "freeze_dev_run_test: ok"
