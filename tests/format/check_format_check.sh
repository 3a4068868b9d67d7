#!/usr/bin/env bash
# The format check itself: a source as .clang-format lays it out passes; the
# same source with one line misplaced fails, named, with its difference
# shown; --fix puts it right, after which it passes again.
#
#   check_format_check.sh FORMAT_CHECK SAMPLE
set -u
check="$1" sample="$2"
tmp=$(mktemp -d /tmp/tarvello_format_check_XXXXXX)
trap 'rm -rf "$tmp"' EXIT
root="$(cd "$(dirname "$check")/.." && pwd)"
command -v clang-format >/dev/null || { echo "FAILED: no clang-format"; exit 1; }
mkdir "$tmp/sub dir"
good="$tmp/sub dir/good.cpp"
bad="$tmp/sub dir/bad.cpp"
clang-format --style="file:$root/.clang-format" "$sample" >"$good"
failed=0

"$check" "$good" >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 77 ] && { cat "$tmp/out"; exit 77; }
[ "$rc" = 0 ] || { echo "FAILED: a formatted file fails ($rc):"; cat "$tmp/out"; failed=1; }

# One statement moved out of its indentation and its blanks doubled.
awk 'BEGIN { done = 0 } !done && /^    [a-z].*;$/ { sub(/^    /, ""); gsub(/ /, "  "); done = 1 } { print }' \
  "$good" >"$bad"
cmp -s "$good" "$bad" && { echo "FAILED: the sample has no indented statement to misplace"; exit 1; }
"$check" "$good" "$bad" >"$tmp/out" 2>&1
rc=$?
[ "$rc" = 1 ] || { echo "FAILED: a misformatted file gives exit code $rc, not 1:"; cat "$tmp/out"; failed=1; }
grep -q "^not formatted: .*sub dir/bad.cpp$" "$tmp/out" || { echo "FAILED: bad.cpp is not named:"; cat "$tmp/out"; failed=1; }
grep -q "good.cpp" "$tmp/out" && { echo "FAILED: good.cpp is named:"; cat "$tmp/out"; failed=1; }
grep -q "^+    " "$tmp/out" || { echo "FAILED: no difference shown:"; cat "$tmp/out"; failed=1; }
grep -q "^1 of 2 files are not formatted" "$tmp/out" || { echo "FAILED: no count:"; cat "$tmp/out"; failed=1; }

"$check" --fix "$bad" >"$tmp/out" 2>&1 || { echo "FAILED: --fix fails:"; cat "$tmp/out"; failed=1; }
cmp -s "$good" "$bad" || { echo "FAILED: --fix does not restore the layout:"; diff -u "$good" "$bad"; failed=1; }
"$check" "$bad" >"$tmp/out" 2>&1 || { echo "FAILED: the fixed file fails:"; cat "$tmp/out"; failed=1; }

[ "$failed" = 0 ] && echo "format check: passes a formatted file, names a misformatted one, --fix mends it"
exit "$failed"
