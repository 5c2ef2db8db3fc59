// The commands on the processed attachment keys: the pair on processed_emails alone, and
// the pair that keeps each mailbox's keys apart.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "src/db/boundary.h"
#include "src/db/commands.h"
#include "src/db/records.h"
#include "src/db/row_reader.h"
#include "src/db/sql_helpers.h"
#include "src/db/statement.h"
#include "src/db/transaction.h"

namespace db {

namespace {

constexpr const char* kListProcessed = "SELECT uid, att_index FROM processed_emails";
constexpr const char* kInsertProcessed = "INSERT OR IGNORE INTO processed_emails (uid, att_index) VALUES (?1, ?2)";
constexpr const char* kListMailboxProcessed = "SELECT uid, att_index FROM mailbox_processed_emails WHERE mailbox = ?1";
constexpr const char* kInsertMailboxProcessed =
    "INSERT OR IGNORE INTO mailbox_processed_emails (mailbox, uid, att_index) VALUES (?1, ?2, ?3)";

// The first mailbox named owns processed_emails, with the keys recorded there before
// mailboxes were told apart.
constexpr const char* kClaimOwner = "INSERT OR IGNORE INTO processed_emails_owner (id, mailbox) VALUES (1, ?1)";
constexpr const char* kOwner = "SELECT mailbox FROM processed_emails_owner WHERE id = 1";

// The longest mailbox name taken, in bytes. The front end's "<provider>:<account>" stays
// well below it with any e-mail address (at most 254 bytes in a mail path).
constexpr std::size_t kMailboxNameLimit = 320;

// The blanks the front end trims from an account (JavaScript's white space and line ends),
// as UTF-8.
constexpr std::array<std::string_view, 25> kBlanks = {
    "\t",     "\n",     "\v",     "\f",     "\r",     " ",       "\u00A0", "\u1680", "\u2000",
    "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
    "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\uFEFF"};

// True when the text holds blanks alone (or nothing).
bool is_blank(std::string_view text) {
  while (!text.empty()) {
    auto blank = std::find_if(kBlanks.begin(), kBlanks.end(), [&](std::string_view b) { return text.starts_with(b); });
    if (blank == kBlanks.end()) return false;
    text.remove_prefix(blank->size());
  }
  return true;
}

// Why the text names no mailbox, or nothing when it does. A name of blanks alone is empty:
// the front end never sends one, and it would claim the keys recorded before any name.
std::optional<std::string> mailbox_name_fault(std::string_view mailbox) {
  if (mailbox.size() > kMailboxNameLimit) {
    return "mailbox name is longer than " + std::to_string(kMailboxNameLimit) + " bytes";
  }
  if (is_blank(mailbox)) return "mailbox name is empty";
  return std::nullopt;
}

// An attachment index beyond the table's integers fails the save.
bool fits_table(const ProcessedKey& key) {
  return key.att_index <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}
shell::Result<json::Value> out_of_range() { return shell::fail("out of range integral type conversion attempted"); }

// True when processed_emails holds the mailbox's keys, after a first claim.
shell::Result<bool> owns_processed_emails(Connection& conn, std::string_view mailbox) {
  if (auto r = execute(conn, kClaimOwner, mailbox); !r) return std::move(r).take_error();
  auto stmt = Statement::prepare(conn, kOwner);
  if (!stmt) return std::move(stmt).take_error();
  auto row = stmt->step();
  if (!row) return std::move(row).take_error();
  return *row && stmt->column_text(0) == mailbox;
}

// Runs body(conn, owner) in one transaction, after the mailbox's claim on processed_emails
// is settled (owner: processed_emails holds its keys); commits when the body succeeds.
template <class Body>
shell::Result<json::Value> for_mailbox(DbState& state, std::string_view mailbox, Body body) {
  auto guard = state.lock();
  if (!guard) return std::move(guard).take_error();
  auto tx = Transaction::begin(guard->conn());
  if (!tx) return std::move(tx).take_error();
  auto owner = owns_processed_emails(guard->conn(), mailbox);
  if (!owner) return std::move(owner).take_error();
  shell::Result<json::Value> value = body(guard->conn(), *owner);
  if (!value) return value;
  if (auto r = tx->commit(); !r) return std::move(r).take_error();
  return value;
}

}  // namespace

shell::Result<json::Value> db_get_processed(DbState& state) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    auto text = list_as_json(guard->conn(), kListProcessed, processed_key_from_row);
    if (!text) return std::move(text).take_error();
    return json::Value(std::move(*text));
  });
}

shell::Result<json::Value> db_save_processed(DbState& state, std::string_view keys) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto records = read_processed_keys(keys);
    if (!records) return std::move(records).take_error();
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    // No transaction: each insert commits by itself, and the keys before a failing one stay.
    for (const auto& key : *records) {
      if (!fits_table(key)) return out_of_range();
      auto done = execute(guard->conn(), kInsertProcessed, static_cast<std::int64_t>(key.uid),
                          static_cast<std::int64_t>(key.att_index));
      if (!done) return std::move(done).take_error();
    }
    return json::Value();
  });
}

shell::Result<json::Value> db_get_mailbox_processed(DbState& state, std::string_view mailbox) {
  return guarded([&]() -> shell::Result<json::Value> {
    if (auto fault = mailbox_name_fault(mailbox)) return shell::fail(std::move(*fault));
    return for_mailbox(state, mailbox, [&](Connection& conn, bool owner) -> shell::Result<json::Value> {
      auto text = owner ? list_as_json(conn, kListProcessed, processed_key_from_row)
                        : list_as_json(conn, kListMailboxProcessed, processed_key_from_row, mailbox);
      if (!text) return std::move(text).take_error();
      return json::Value(std::move(*text));
    });
  });
}

shell::Result<json::Value> db_save_mailbox_processed(DbState& state, std::string_view mailbox, std::string_view keys) {
  return guarded([&]() -> shell::Result<json::Value> {
    if (auto fault = mailbox_name_fault(mailbox)) return shell::fail(std::move(*fault));
    auto records = read_processed_keys(keys);
    if (!records) return std::move(records).take_error();
    if (!std::all_of(records->begin(), records->end(), fits_table)) return out_of_range();
    // One transaction: all the keys are recorded, under the mailbox's name, or none.
    return for_mailbox(state, mailbox, [&](Connection& conn, bool owner) -> shell::Result<json::Value> {
      for (const auto& key : *records) {
        const auto uid = static_cast<std::int64_t>(key.uid);
        const auto index = static_cast<std::int64_t>(key.att_index);
        auto done = owner ? execute(conn, kInsertProcessed, uid, index)
                          : execute(conn, kInsertMailboxProcessed, mailbox, uid, index);
        if (!done) return std::move(done).take_error();
      }
      return json::Value();
    });
  });
}

}  // namespace db
