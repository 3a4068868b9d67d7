#!/usr/bin/env bash
# Both demos run on copies under build/: the DOS demo (DOSBox stood in for
# by a stub that records its mounts and writes CONFIG.TR on C: as CFGTR
# would), then the host demo in a terminal, which must show the demo's own
# title, not the one the DOS demo's CFGTR wrote. The source tree's demo/
# stays as git has it. The build is the one the test run made: a stub cmake
# stands in for run-demo's.
#
#   check_demo_copies.sh SOURCE_DIR
set -u
src=$1
tmp=$(mktemp -d /tmp/tarvello_demo_copies_XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

mkdir "$tmp/bin"
printf '#!/bin/sh\nexit 0\n' >"$tmp/bin/cmake"
cat >"$tmp/bin/dosbox" <<'EOF'
#!/usr/bin/env bash
# Records the arguments; the C: mount gets a CONFIG.TR of another title.
printf '%s\n' "$@" >"$DEMO_TEST_DIR/dosbox-args"
while [ $# -gt 0 ]; do
  case "$1" in
    -c) shift
        case "$1" in
          'mount c '*) dir=${1#mount c }; dir=${dir#\"}; dir=${dir%\"}
                       printf '/TWritten_by_CFGTR\r\n/C..\\SHOW.EXE\r\n/F*.TXT\r\n' >"$dir/CONFIG.TR" ;;
        esac ;;
  esac
  shift
done
EOF
chmod +x "$tmp/bin/cmake" "$tmp/bin/dosbox"

cd "$src" || exit 1
before=$(git status --porcelain -- demo 2>/dev/null)

DEMO_TEST_DIR=$tmp PATH="$tmp/bin:$PATH" DISPLAY=:0 bash ./run-demo --dos </dev/null >/dev/null 2>&1 ||
  fail "run-demo --dos: exit code $?"
grep -qx "mount c \"$src/build/demo-dos\"" "$tmp/dosbox-args" 2>/dev/null ||
  fail "DOSBox's C: is not build/demo-dos: $(grep -s 'mount c' "$tmp/dosbox-args")"
[ -f build/demo-dos/README.TXT ] || fail "build/demo-dos holds no copy of the demo"
grep -q Written_by_CFGTR build/demo-dos/CONFIG.TR 2>/dev/null || fail "the DOS demo's CONFIG.TR was not written"

# The host demo in a terminal: the menu's top row, then Escape.
out=$(
  { sleep 3; printf '\033'; sleep 2; } |
    PATH="$tmp/bin:$PATH" TERM=xterm timeout 60 script -qefc "bash ./run-demo" /dev/null 2>&1
)
case "$out" in
  *Tarvello\ demo*) ;;
  *) fail "the host demo did not show the demo's title: $(printf '%s' "$out" | tr -d '\033' | head -c 300)" ;;
esac
case "$out" in *Written\ by\ CFGTR*) fail "the host demo used the DOS demo's CONFIG.TR" ;; esac
[ -f build/demo/README.TXT ] || fail "build/demo holds no copy of the demo"
cmp -s demo/CONFIG.TR build/demo/CONFIG.TR || fail "build/demo/CONFIG.TR is not the demo's"

after=$(git status --porcelain -- demo 2>/dev/null)
[ "$after" = "$before" ] || fail "demo/ changed: $after"
[ "$failed" = 0 ] && echo "both demos ran on copies under build/; demo/ is as it was"
exit "$failed"
