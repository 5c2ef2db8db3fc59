#!/usr/bin/env bash
# What a release build carries: no name of a switch of our own (TAVLI_...) that the
# environment could set. Usage: no_switches.sh <binary>...
set -euo pipefail
found=$(strings -a "$@" | grep 'TAVLI_' || true)
if [ -n "$found" ]; then
  echo "switch names in a release build:"
  echo "$found" | sort -u | head -20
  exit 1
fi
