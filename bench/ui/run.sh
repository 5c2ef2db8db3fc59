#!/usr/bin/env bash
# The ledger and VAT pages' figures for 20,000 invoices against a plain pass over the same
# invoices, measured in the same run (see figures.ts). Needs ui/node_modules (npm ci in ui/,
# or scripts/setup.sh). Usage: bench/ui/run.sh
set -euo pipefail
cd "$(dirname "$0")/../../ui"
exec npx vite-node ../bench/ui/figures.ts
