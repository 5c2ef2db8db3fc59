#!/usr/bin/env bash
# Which Debian packages the set-up installs, and how, without a network: stubs of
# dpkg-query (nothing installed, or everything), apt-get (records its arguments), sudo
# (records that it was used) and id (the user's uid) come first on PATH.
# Usage: packages_test.sh <scripts folder>
set -u
scripts=$1
work=$(mktemp -d "${TAVLI_TEST_WORK:-${TMPDIR:-/tmp}}/packages-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
stub() { printf '#!/bin/sh\n%s\n' "$2" >"$work/bin/$1" && chmod +x "$work/bin/$1"; }
stub dpkg-query '[ "$STUB_INSTALLED" = yes ] && printf "install ok installed"; exit 0'
stub apt-get 'echo "${STUB_SUDO:-root} apt-get $*" >>"$STUB_LOG"'
stub sudo 'STUB_SUDO=sudo exec "$@"'
stub id '[ "$1" = -u ] && exec echo "$STUB_UID"; exec /usr/bin/id "$@"'
export PATH=$work/bin:$PATH STUB_LOG=$work/log
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# install <uid> <installed: yes|no> <lists...>: runs the package step, leaving its log.
install() {
  : >"$STUB_LOG"
  STUB_UID=$1 STUB_INSTALLED=$2 "$scripts/install-packages.sh" "${@:3}" >/dev/null || fail "install-packages.sh ${*:3} failed"
}
# The packages of the install line in the log, one a line, sorted.
installed() { grep ' apt-get .* install ' "$STUB_LOG" | sed 's/.*--no-install-recommends //' | tr ' ' '\n' | sort; }
listed() { cat "$@" | grep -v -E '^\s*(#|$)' | sort; }

# A user's machine: the run set alone, through sudo.
install 1000 no run
[ "$(installed)" = "$(listed "$scripts/packages-run.txt")" ] || fail "run installs: $(installed | tr '\n' ' ')"
grep -q '^sudo apt-get .* update' "$STUB_LOG" || fail "update not through sudo: $(cat "$STUB_LOG")"
grep -q '^sudo apt-get .* install' "$STUB_LOG" || fail "install not through sudo: $(cat "$STUB_LOG")"
for p in poppler-data fonts-noto-color-emoji fonts-noto-cjk; do
  installed | grep -qx "$p" || fail "run set lacks $p"
done
for p in dovecot-imapd dovecot-core webkit2gtk-driver xvfb xdotool x11-utils libgtest-dev libgmock-dev clang qpdf \
  libreoffice-calc-nogui unzip iproute2 libsecret-tools poppler-utils; do
  installed | grep -qx "$p" && fail "run set has the test tool $p"
done
[ -z "$(listed "$scripts/packages-run.txt" "$scripts/packages-test.txt" | uniq -d)" ] || fail "a package in both lists"

# The tests: both lists in one run; as root without sudo.
install 0 no run test
[ "$(installed)" = "$(listed "$scripts/packages-run.txt" "$scripts/packages-test.txt")" ] ||
  fail "run test installs: $(installed | tr '\n' ' ')"
[ "$(grep -c apt-get "$STUB_LOG")" = 2 ] || fail "not one update and one install: $(cat "$STUB_LOG")"
grep -q '^root apt-get .* install' "$STUB_LOG" || fail "root used sudo: $(cat "$STUB_LOG")"

# Everything in place: apt-get is not run at all.
install 1000 yes run test
[ -s "$STUB_LOG" ] && fail "apt-get ran with everything installed: $(cat "$STUB_LOG")"

# The entry points name their lists: run.sh the run set alone, test.sh both.
grep -qx '"$root/scripts/install-packages.sh" run' "$scripts/run.sh" || fail "run.sh does not install the run set alone"
grep -qx '"$root/scripts/install-packages.sh" run test' "$scripts/test.sh" || fail "test.sh does not install both sets"

((failures == 0)) && echo "all package checks passed"
exit $((failures > 0))
