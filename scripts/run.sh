#!/usr/bin/env bash
# Sets everything up, builds, and starts the app on its embedded defaults.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-packages.sh" run
"$root/scripts/setup.sh" "$root/build/release" -DTAVLI_TEST_BUILD=OFF -DTAVLI_BUILD_TESTS=OFF
exec "$root/build/release/src/mirel"
