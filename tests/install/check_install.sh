#!/usr/bin/env bash
# Installs the build as a user would (into a prefix, stripped, and staged
# under DESTDIR for a system prefix), runs the installed trx and cfgtr, and
# lints both installed manual pages.
#
#   check_install.sh BUILD_DIR MANDOC GROFF
set -u
build=$1 mandoc=$2 groff=$3
tmp=$(mktemp -d /tmp/tarvello_install_XXXXXX)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

# The exact version screens, kept once in tests/screens.
screens="$(dirname "$0")/../screens"
trx_version=$(cat "$screens/trx-version.txt")
cfgtr_version=$(cat "$screens/cfgtr-version.txt")

# The programs as found on PATH, run in an empty directory.
check_programs() {  # prefix label
    local bin=$1/bin work
    for f in bin/trx bin/cfgtr share/man/man1/trx.1 share/man/man1/cfgtr.1; do
        [ -f "$1/$f" ] || fail "$2: $f is not installed"
    done
    [ -x "$bin/trx" ] && [ -x "$bin/cfgtr" ] || fail "$2: the programs are not executable"
    work=$(mktemp -d "$tmp/work_XXXXXX")
    local out rc
    out=$(cd "$work" && PATH="$bin:$PATH" trx /ver 2>&1); rc=$?
    [ "$rc" = 0 ] || fail "$2: trx /ver exit code $rc"
    [ "$out" = "$trx_version" ] || fail "$2: trx /ver printed:"$'\n'"$out"
    # cfgtr checks its own file before it answers: a broken seal stops it
    # with a warning and exit code 1.
    out=$(cd "$work" && PATH="$bin:$PATH" cfgtr /ver 2>&1); rc=$?
    [ "$rc" = 0 ] || fail "$2: cfgtr /ver exit code $rc"
    [ "$out" = "$cfgtr_version" ] || fail "$2: cfgtr /ver printed:"$'\n'"$out"
    cmp -s "$bin/cfgtr" "$build/cfgtr" || fail "$2: the installed cfgtr differs from the sealed build/cfgtr"
    [ -z "$(ls -A "$work")" ] || fail "$2: files left behind: $(ls -A "$work")"
}

log="$tmp/install.log"
if cmake --install "$build" --prefix "$tmp/home/.local" --strip >"$log" 2>&1; then
    check_programs "$tmp/home/.local" "prefix, stripped"
else
    cat "$log"; fail "cmake --install --prefix"
fi
if DESTDIR="$tmp/stage" cmake --install "$build" --prefix /usr/local >"$log" 2>&1; then
    check_programs "$tmp/stage/usr/local" "system prefix under DESTDIR"
else
    cat "$log"; fail "cmake --install with DESTDIR"
fi

# The check above means something: a copy of the installed cfgtr with one
# byte more at its end (which the loader never looks at) is refused.
mkdir -p "$tmp/bad" && cp "$tmp/home/.local/bin/cfgtr" "$tmp/bad/cfgtr" && printf 'x' >>"$tmp/bad/cfgtr"
out=$(cd "$tmp/bad" && ./cfgtr /ver 2>&1); rc=$?
[ "$rc" = 1 ] || fail "a damaged cfgtr: exit code $rc"
case "$out" in *"is damaged"*) ;; *) fail "a damaged cfgtr printed:"$'\n'"$out" ;; esac

# The manual pages: no message from mandoc's lint at warning level or above,
# none from groff with all warnings on, and each renders.
for page in trx cfgtr; do
    file="$tmp/home/.local/share/man/man1/$page.1"
    [ -f "$file" ] || continue
    out=$("$mandoc" -Tlint -W warning "$file" 2>&1); rc=$?
    [ "$rc" = 0 ] && [ -z "$out" ] || fail "mandoc -Tlint $page.1 (exit $rc):"$'\n'"$out"
    out=$("$groff" -man -t -ww -z "$file" 2>&1); rc=$?
    [ "$rc" = 0 ] && [ -z "$out" ] || fail "groff -ww $page.1 (exit $rc):"$'\n'"$out"
    text=$("$mandoc" -Tascii "$file" 2>/dev/null | sed "s/.\x08//g")
    case "$text" in *EXIT\ STATUS*FILES*) ;; *) fail "$page.1 does not render its sections" ;; esac
done

[ "$failed" = 0 ] && echo "install: programs and manual pages as installed: all good"
exit "$failed"
