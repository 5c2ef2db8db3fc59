/*
 * Builds the backend's command table once, as a function-local static. Each entry pairs a command
 * name with how it runs, its argument kinds in decoding order, and a body that calls a plain
 * function. Document and secret commands call their functions directly. Database commands go
 * through on_db, which fetches the shared DbState from the application context. Mailbox commands
 * run as tasks. The returned reference stays valid for the program's life, so callers may keep
 * pointers to its entries.
 */
#include "src/lib/command_table.h"

#include "src/lib/documents.h"
#include "src/lib/secrets.h"
// Command groups: add the include of your group's command functions here.
#include "shell/app_context.h"
#include "src/db/commands.h"
#include "src/mail/commands.h"

namespace lib {
namespace {

// Runs a database command on the shared DbState, which the set-up hook registers
// before any command can arrive.
template <class Command, class... Values>
Answer on_db(shell::Call& call, Command command, const Values&... values) {
  // A missing context and a DbState that was never registered both end in the same error answer,
  // so a database command that arrives before set-up fails instead of dereferencing null.
  auto state = call.app ? call.app->state<db::DbState>() : nullptr;
  if (!state) return shell::fail("database not set up");
  // The decoded values follow the state in entry order, so db_update_invoice_file_status is called
  // as (state, id, status, error_message).
  return command(*state, values...);
}

}  // namespace

// Every name must be 11 to 29 bytes long, because dispatch's lookup skips any entry outside that
// range. Today reveal_path (11) and db_update_invoice_file_status (29) sit at the two ends, so a
// 30-byte name added here would never be found.
const std::vector<Command>& command_table() {
  // One entry per command:
  //   entry("name", Runs::Inline or Runs::Task, args(Kind{"key"}, ...),
  //         [](shell::Call& call, decoded values...) { return body(...); }),
  // with the argument kinds of src/lib/args.h in decoding order. The body answers
  // Result<T>, Result<void> (null) or a plain T convertible to json::Value.
  static const std::vector<Command> table = {
      // Documents.
      entry("read_file_base64", Runs::Inline, args(Text{"path"}),
            [](shell::Call&, std::string path) { return read_file_base64(path); }),
      entry("extract_pdf_text", Runs::Inline, args(Text{"path"}),
            [](shell::Call&, std::string path) { return extract_pdf_text(path); }),
      entry("get_file_metadata", Runs::Inline, args(Text{"path"}),
            [](shell::Call&, std::string path) { return get_file_metadata(path); }),
      entry("reveal_path", Runs::Inline, args(Text{"path"}),
            [](shell::Call&, std::string path) { return reveal_path(path); }),

      // The credential-store door.
      entry("read_secret", Runs::Inline, args(Text{"name"}),
            [](shell::Call& call, std::string name) { return read_secret(call.app->identifier(), name); }),
      entry("write_secret", Runs::Inline, args(Text{"name"}, Text{"value"}),
            [](shell::Call& call, std::string name, std::string value) {
              // Both secret commands use the application's identifier as the service, so a name
              // written by write_secret is found by read_secret under the same pair. They
              // dereference call.app unchecked and rely on dispatch_command refusing calls that
              // have no context.
              return write_secret(call.app->identifier(), name, value);
            }),

      // Database commands (inline; DbState from call.app->state<db::DbState>()).
      entry("db_get_invoices", Runs::Inline, args(),
            [](shell::Call& call) { return on_db(call, db::db_get_invoices); }),
      entry("db_insert_invoice", Runs::Inline, args(Text{"invoice"}),
            [](shell::Call& call, std::string invoice) { return on_db(call, db::db_insert_invoice, invoice); }),
      entry("db_insert_batch", Runs::Inline, args(Text{"invoices"}),
            [](shell::Call& call, std::string invoices) { return on_db(call, db::db_insert_batch, invoices); }),
      entry("db_delete_invoice", Runs::Inline, args(Text{"id"}),
            [](shell::Call& call, std::string id) { return on_db(call, db::db_delete_invoice, id); }),
      entry("db_clear_invoices", Runs::Inline, args(),
            [](shell::Call& call) { return on_db(call, db::db_clear_invoices); }),
      entry("db_get_invoice_numbers", Runs::Inline, args(),
            [](shell::Call& call) { return on_db(call, db::db_get_invoice_numbers); }),
      entry("db_get_processed", Runs::Inline, args(),
            [](shell::Call& call) { return on_db(call, db::db_get_processed); }),
      entry("db_save_processed", Runs::Inline, args(Text{"keys"}),
            [](shell::Call& call, std::string keys) { return on_db(call, db::db_save_processed, keys); }),
      entry("db_get_mailbox_processed", Runs::Inline, args(Text{"mailbox"}),
            [](shell::Call& call, std::string mailbox) { return on_db(call, db::db_get_mailbox_processed, mailbox); }),
      entry("db_save_mailbox_processed", Runs::Inline, args(Text{"mailbox"}, Text{"keys"}),
            [](shell::Call& call, std::string mailbox, std::string keys) {
              return on_db(call, db::db_save_mailbox_processed, mailbox, keys);
            }),
      entry("db_save_invoice_file", Runs::Inline, args(Text{"file"}),
            [](shell::Call& call, std::string file) { return on_db(call, db::db_save_invoice_file, file); }),
      entry("db_update_invoice_file_status", Runs::Inline,
            args(Text{"id"}, Text{"status"}, OptionalText{"errorMessage"}),
            [](shell::Call& call, std::string id, std::string status, std::optional<std::string> error_message) {
              // The optional error text reaches the database function still wrapped, so that
              // function decides what an absent message stores.
              return on_db(call, db::db_update_invoice_file_status, id, status, error_message);
            }),
      entry("db_get_invoice_files", Runs::Inline, args(),
            [](shell::Call& call) { return on_db(call, db::db_get_invoice_files); }),
      entry("db_delete_invoice_file", Runs::Inline, args(Text{"id"}),
            [](shell::Call& call, std::string id) { return on_db(call, db::db_delete_invoice_file, id); }),
      entry("db_clear_invoice_files", Runs::Inline, args(),
            [](shell::Call& call) { return on_db(call, db::db_clear_invoice_files); }),

      // Mailbox commands (tasks: each blocks its worker thread for one IMAP exchange).
      entry("imap_fetch_emails", Runs::Task,
            args(Text{"host"}, U16{"port"}, Text{"username"}, Text{"password"}, U32{"days"},
                 OptionalTexts{"extraKeywords"}),
            [](shell::Call&, std::string host, std::uint16_t port, std::string username, std::string password,
               std::uint32_t days, std::optional<std::vector<std::string>> extra_keywords) {
              // An absent extraKeywords becomes an empty list, so the fetch cannot tell an omitted
              // keyword list from an empty one. The strings are moved into the request rather than
              // copied a second time.
              return mail::imap_fetch_emails({std::move(host), port, std::move(username), std::move(password),
                                              days, std::move(extra_keywords).value_or(std::vector<std::string>{})});
            }),
      entry("imap_download_attachment", Runs::Task,
            args(Text{"host"}, U16{"port"}, Text{"username"}, Text{"password"}, U32{"uid"},
                 U64{"attachmentIndex"}),
            [](shell::Call& call, std::string host, std::uint16_t port, std::string username,
               std::string password, std::uint32_t uid, std::uint64_t attachment_index) -> Answer {
              // This body needs the application context as a reference rather than a DbState, so
              // it checks call.app itself instead of using on_db. It then converts the function's
              // result with to_answer because it declares Answer as its return type.
              if (!call.app) return shell::fail("no application context");
              return detail::to_answer(mail::imap_download_attachment(
                  {std::move(host), port, std::move(username), std::move(password), uid, attachment_index},
                  *call.app));
            }),
  };
  return table;
}

}  // namespace lib
