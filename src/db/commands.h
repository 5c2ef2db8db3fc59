// The database commands as plain functions: arguments in, a JSON value or one
// error text out. None throws. JSON text arguments are read completely before the lock
// is taken; every SQLite failure is answered with SQLite's own message. The listing
// commands answer a JSON text (a json::Value string holding the text), leave out rows
// that do not convert, and answer SQLite's message when stepping through the rows fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/json/value.h"
#include "shell/result.h"
#include "src/db/db_state.h"

namespace db {

// invoices
shell::Result<json::Value> db_get_invoices(DbState& state);                              // JSON text
shell::Result<json::Value> db_insert_invoice(DbState& state, std::string_view invoice);  // bool
shell::Result<json::Value> db_insert_batch(DbState& state, std::string_view invoices);   // count
shell::Result<json::Value> db_delete_invoice(DbState& state, std::string_view id);       // null
shell::Result<json::Value> db_clear_invoices(DbState& state);                            // null
shell::Result<json::Value> db_get_invoice_numbers(DbState& state);                       // JSON text

// imported files
shell::Result<json::Value> db_save_invoice_file(DbState& state, std::string_view file);  // null
shell::Result<json::Value> db_update_invoice_file_status(DbState& state, std::string_view id,
                                                         std::string_view status,
                                                         const std::optional<std::string>& error_message);
shell::Result<json::Value> db_get_invoice_files(DbState& state);                     // JSON text
shell::Result<json::Value> db_delete_invoice_file(DbState& state, std::string_view id);  // null
shell::Result<json::Value> db_clear_invoice_files(DbState& state);                   // null

// processed mailbox attachments
shell::Result<json::Value> db_get_processed(DbState& state);                        // JSON text
shell::Result<json::Value> db_save_processed(DbState& state, std::string_view keys);  // null
// The same for one mailbox, named by the caller: 1 to 320 bytes, not blanks alone (else
// the command answers why and touches nothing). processed_emails holds the keys of the
// first mailbox named (with those recorded before any was named); every other mailbox's
// keys are kept beside it. Saving is all or nothing.
shell::Result<json::Value> db_get_mailbox_processed(DbState& state, std::string_view mailbox);  // JSON text
shell::Result<json::Value> db_save_mailbox_processed(DbState& state, std::string_view mailbox,
                                                     std::string_view keys);  // null

}  // namespace db
