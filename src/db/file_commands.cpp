// The commands on the invoice_files table.
#include <chrono>
#include <cstdint>

#include "src/db/boundary.h"
#include "src/db/commands.h"
#include "src/db/records.h"
#include "src/db/row_reader.h"
#include "src/db/sql_helpers.h"

namespace db {
namespace {

// OR REPLACE replaces a row that conflicts on a unique constraint instead of failing. Timestamps
// are stored as the record gives them.
constexpr const char* kSaveFile =
    "INSERT OR REPLACE INTO invoice_files (id, file_path, file_name, file_size, status, error_message, "
    "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

// Newest first by created_at.
constexpr const char* kSelectFiles =
    "SELECT id, file_path, file_name, file_size, status, error_message, created_at, updated_at "
    "FROM invoice_files ORDER BY created_at DESC";

// Unix time in whole seconds, from the wall clock.
std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// Turns a successful void result into null and passes an error through unchanged.
shell::Result<json::Value> null_or(shell::Result<void> done) {
  if (!done) return std::move(done).take_error();
  return json::Value();
}

}  // namespace

// The record is parsed before locking, so bad input fails without waiting for or touching the
// lock.
shell::Result<json::Value> db_save_invoice_file(DbState& state, std::string_view file) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto r = read_invoice_file(file);
    if (!r) return std::move(r).take_error();
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    return null_or(execute(guard->conn(), kSaveFile, r->id, r->file_path, r->file_name, r->file_size, r->status,
                           r->error_message, r->created_at, r->updated_at));
  });
}

// There are two statements because a missing error_message clears the column to NULL, and their
// parameter numbers differ. An unknown id updates no row and still answers null.
shell::Result<json::Value> db_update_invoice_file_status(DbState& state, std::string_view id,
                                                         std::string_view status,
                                                         const std::optional<std::string>& error_message) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    const std::int64_t now = now_seconds();
    if (!error_message) {
      return null_or(execute(guard->conn(),
                             "UPDATE invoice_files SET status = ?1, error_message = NULL, updated_at = ?2 WHERE id = ?3",
                             status, now, id));
    }
    return null_or(execute(guard->conn(),
                           "UPDATE invoice_files SET status = ?1, error_message = ?2, updated_at = ?3 WHERE id = ?4",
                           status, std::string_view(*error_message), now, id));
  });
}

// The listing text is answered as a JSON string value.
shell::Result<json::Value> db_get_invoice_files(DbState& state) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    auto text = list_as_json(guard->conn(), kSelectFiles, invoice_file_from_row);
    if (!text) return std::move(text).take_error();
    return json::Value(std::move(*text));
  });
}

// Deleting an id that is not there is no error.
shell::Result<json::Value> db_delete_invoice_file(DbState& state, std::string_view id) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    return null_or(execute(guard->conn(), "DELETE FROM invoice_files WHERE id = ?1", id));
  });
}

shell::Result<json::Value> db_clear_invoice_files(DbState& state) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    return null_or(execute(guard->conn(), "DELETE FROM invoice_files"));
  });
}

}  // namespace db
