#!/usr/bin/env bash
# ./run-demo --dos without a display: one line that says so, on the error
# output, nothing else, and a non-zero exit code.
#
#   check_run_demo.sh RUN_DEMO
set -u
tmp=$(mktemp -d /tmp/tarvello_run_demo_XXXXXX)
trap 'rm -rf "$tmp"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY bash "$1" --dos </dev/null >"$tmp/out" 2>"$tmp/err"
rc=$?
failed=0
[ "$rc" != 0 ] || { echo "FAILED: exit code 0"; failed=1; }
[ ! -s "$tmp/out" ] || { echo "FAILED: it wrote to standard output:"; cat "$tmp/out"; failed=1; }
[ "$(wc -l <"$tmp/err")" = 1 ] || { echo "FAILED: not one line on the error output:"; cat "$tmp/err"; failed=1; }
grep -q 'no display' "$tmp/err" || { echo "FAILED: the line does not say there is no display:"; cat "$tmp/err"; failed=1; }
[ "$failed" = 0 ] && echo "run-demo --dos without a display: $(cat "$tmp/err")"
exit "$failed"
