#!/usr/bin/env bash
# Sets everything up, builds the test build, and runs every test through CTest inside
# one private environment: a throwaway home, a display (Xvfb) and a session bus with an
# unlocked keyring. Services that single tests need (Dovecot, the fake model service)
# are started and stopped by their CTest fixtures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/test
export TAVLI_MODEL_HOST=${TAVLI_MODEL_HOST:-localhost:18443}
"$root/scripts/install-packages.sh" run test
"$root/scripts/setup.sh" "$build" -DTAVLI_TEST_BUILD=ON -DTAVLI_BUILD_TESTS=ON

work=$(mktemp -d /tmp/tavli-test.XXXXXX)
chmod 0711 "$work"
trap 'rm -rf "$work"' EXIT
export TAVLI_TEST_WORK=$work
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"

cd "$build"
xvfb-run -a -s '-screen 0 1280x800x24' dbus-run-session -- bash -c '
  echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec ctest --output-on-failure -j"$(nproc)" "$@"' bash "$@"
