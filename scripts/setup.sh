#!/usr/bin/env bash
# Builds the front end (installing its npm packages when the lock file changed) and the
# program; the Debian packages come first from scripts/install-packages.sh. Idempotent;
# fast when everything is already there. Usage: scripts/setup.sh [build-dir] [extra cmake args...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
shift || true

# The model service's host: one build-time value for the front end and the capability.
host=${TAVLI_MODEL_HOST:-open.bigmodel.cn}

# The front end: npm packages when the lock file changed, then the build into the folder
# the configuration names (build.frontendDist, relative to the configuration's folder).
mkdir -p "$build"
if [ -f "$root/ui/package.json" ]; then
  stamp="$root/ui/node_modules/.tavli-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$root/ui/package-lock.json" "$stamp"; then
    (cd "$root/ui" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$root/ui/package-lock.json" "$stamp"
  fi
  dist=$(node -e 'const path = require("path"); const conf = process.argv[1];
    console.log(path.resolve(path.dirname(conf), require(conf).build.frontendDist))' "$root/config/app.conf.json")
  (cd "$root/ui" && VITE_MODEL_HOST="$host" npx vite build --logLevel warn --outDir "$dist" --emptyOutDir)
fi

# The program, with the front end's build output packed into it.
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVLI_MODEL_HOST="$host" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
