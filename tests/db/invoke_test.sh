#!/bin/bash
# The db_ commands through the command table, black-box: tavli-invoke runs one
# command per process on one data directory. Usage: invoke_test.sh <tavli-invoke>
set -u
INVOKE=$1
WORK=$(mktemp -d "${TAVLI_TEST_WORK:-${TMPDIR:-/tmp}}/db-invoke-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME=$WORK
failures=0

# expect <exit status> <expected output> <command> [json-args]
# Times the backend writes itself ("updatedAt" after a status change) read as T.
expect() {
  local status=$1 want=$2
  shift 2
  local got rc
  got=$("$INVOKE" "$@" 2>/dev/null)
  rc=$?
  got=$(sed 's/updatedAt\\":1[0-9]\{9\}/updatedAt\\":T/g' <<<"$got")
  if [[ $rc != "$status" || $got != "$want" ]]; then
    echo "FAIL: $* -> [$rc] $got"
    echo "      want [$status] $want"
    failures=$((failures + 1))
  fi
}

# An invoice with id $1 and number $2, as the JSON text inside a JSON string.
inv() {
  printf '{\\"id\\":\\"%s\\",\\"invoiceNumber\\":\\"%s\\",\\"source\\":\\"upload\\",\\"invoiceType\\":\\"sale\\",\\"amount\\":\\"1\\",\\"tax\\":null,\\"total\\":\\"2\\",\\"recognizedAt\\":7}' "$1" "$2"
}
LISTED='"[{\"id\":\"a\",\"invoiceNumber\":\"N1\",\"source\":\"upload\",\"invoiceType\":\"sale\",\"invoiceDate\":null,\"amount\":\"1\",\"tax\":null,\"total\":\"2\",\"sellerName\":null,\"sellerTaxId\":null,\"buyerName\":null,\"buyerTaxId\":null,\"items\":null,\"remarks\":null,\"recognizedAt\":7}]"'
FILE='{\"id\":\"f\",\"filePath\":\"/d/f.pdf\",\"fileName\":\"f.pdf\",\"fileSize\":3,\"status\":\"pending\",\"errorMessage\":null,\"createdAt\":5000,\"updatedAt\":5000}'
FILE_FAILED='"[{\"id\":\"f\",\"filePath\":\"/d/f.pdf\",\"fileName\":\"f.pdf\",\"fileSize\":3,\"status\":\"failed\",\"errorMessage\":\"\",\"createdAt\":5000,\"updatedAt\":T}]"'

expect 0 '"[]"' db_get_invoices
expect 0 'true' db_insert_invoice "{\"invoice\":\"$(inv a N1)\"}"
expect 0 'false' db_insert_invoice "{\"invoice\":\"$(inv a N9)\"}"
expect 0 "$LISTED" db_get_invoices
expect 0 '1' db_insert_batch "{\"invoices\":\"[$(inv b N1),$(inv c N2)]\"}"
expect 0 '"[\"N1\",\"N2\"]"' db_get_invoice_numbers
expect 0 'null' db_delete_invoice '{"id":"a"}'
expect 0 '"[\"N2\"]"' db_get_invoice_numbers
expect 0 '0' db_insert_batch '{"invoices":"[]","unused":1}'
expect 0 'null' db_clear_invoices
expect 0 '"[]"' db_get_invoice_numbers

expect 0 'null' db_save_invoice_file "{\"file\":\"$FILE\"}"
expect 0 'null' db_update_invoice_file_status '{"id":"f","status":"failed","errorMessage":""}'
expect 0 "$FILE_FAILED" db_get_invoice_files
expect 0 'null' db_update_invoice_file_status '{"id":"f","status":"success","errorMessage":null}'
expect 0 'null' db_update_invoice_file_status '{"id":"f","status":"success"}'
expect 0 'null' db_delete_invoice_file '{"id":"f"}'
expect 0 'null' db_save_invoice_file "{\"file\":\"$FILE\"}"
expect 0 'null' db_clear_invoice_files
expect 0 '"[]"' db_get_invoice_files

expect 0 'null' db_save_processed '{"keys":"[{\"uid\":12,\"att_index\":0},{\"uid\":12,\"att_index\":1}]"}'
expect 0 '"[[12,0],[12,1]]"' db_get_processed
expect 1 'mailbox name is empty' db_get_mailbox_processed '{"mailbox":""}'
expect 1 'mailbox name is empty' db_save_mailbox_processed '{"mailbox":" ","keys":"[]"}'
expect 0 '"[[12,0],[12,1]]"' db_get_mailbox_processed '{"mailbox":"qq:a@qq.com"}'
expect 0 'null' db_save_mailbox_processed '{"mailbox":"qq:b@qq.com","keys":"[{\"uid\":3,\"att_index\":1}]"}'
expect 0 '"[[3,1]]"' db_get_mailbox_processed '{"mailbox":"qq:b@qq.com"}'

# Argument and reading errors are answered before anything runs.
expect 1 'invalid args `id` for command `db_update_invoice_file_status`: command db_update_invoice_file_status missing required key id' \
  db_update_invoice_file_status '{}'
expect 1 'invalid args `keys` for command `db_save_processed`: invalid type: integer `5`, expected a string' \
  db_save_processed '{"keys":5}'
expect 1 'missing field `uid` at line 1 column 16' db_save_processed '{"keys":"[{\"att_index\":1}]"}'
expect 1 'Command DB_GET_INVOICES not found' DB_GET_INVOICES

# A set-up failure ends the run with status 101.
rm -rf "$WORK/com.tavlivat.desktop/attachments"
touch "$WORK/com.tavlivat.desktop/attachments"
expect 101 '' db_get_invoices

echo "$failures failure(s)"
[[ $failures == 0 ]]
