#!/usr/bin/env bash
# Document commands against their baselines, measured in the same run (best of 5):
#   read_file_base64 of a 100 MB file through tavli-invoke   vs  base64 -w0
#   extract_pdf_text of a 200-page text PDF through tavli-invoke  vs  pdftotext
# Usage: run.sh TAVLI_INVOKE BENCH_MAKE_PDF
set -euo pipefail
invoke=$1 make_pdf=$2
work=$(mktemp -d /tmp/bench-documents.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data

best() {  # best wall time in seconds of 5 runs of "$@", output discarded
  local best=
  for _ in 1 2 3 4 5; do
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) print t; else print b }')
  done
  echo "$best"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

head -c 100000000 /dev/urandom > "$work/random.bin"
"$make_pdf" "$work/text.pdf" 200
"$invoke" get_file_metadata "{\"path\":\"$work/random.bin\"}" > /dev/null  # set-up once

ours=$(best "$invoke" read_file_base64 "{\"path\":\"$work/random.bin\"}")
base=$(best base64 -w0 "$work/random.bin")
printf 'read_file_base64 100 MB: %.3f s, base64 -w0: %.3f s, ratio %s (goal <= 1.00)\n' "$ours" "$base" "$(ratio "$ours" "$base")"

ours=$(best "$invoke" extract_pdf_text "{\"path\":\"$work/text.pdf\"}")
base=$(best pdftotext "$work/text.pdf" -)
printf 'extract_pdf_text 200 pages: %.3f s, pdftotext: %.3f s, ratio %s (goal <= 1.20)\n' "$ours" "$base" "$(ratio "$ours" "$base")"
