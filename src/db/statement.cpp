/*
 * Wraps SQLite's prepared-statement calls so that every failure becomes a Result carrying the
 * connection's own error text. prepare builds the object, callers bind parameters by index, then
 * either step row by row (reading columns of the current row) or run to the end, and reset readies
 * the same statement for another run. The object owns its sqlite3_stmt and finalizes it when
 * destroyed.
 */
#include "src/db/statement.h"

#include <sqlite3.h>

#include <utility>

namespace db {

shell::Result<Statement> Statement::prepare(Connection& conn, std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  const int rc = sqlite3_prepare_v2(conn.handle(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  // The object is built before the return code is checked, so whatever raw holds is finalized on
  // the failure paths too; sqlite3_finalize does nothing for a null handle.
  Statement stmt(conn, raw);
  if (rc != SQLITE_OK) return conn.error();
  if (raw == nullptr) return shell::fail("not an SQL statement");  // only blanks or comments
  return stmt;
}

// The moved-from object keeps a null handle, so its destructor finalizes nothing.
Statement::Statement(Statement&& other) noexcept
    : conn_(other.conn_), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement::~Statement() { sqlite3_finalize(stmt_); }

shell::Result<void> Statement::check_bind(int rc) {
  if (rc != SQLITE_OK) return conn_->error();
  return {};
}

shell::Result<void> Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end right after the
  // call.
  return check_bind(sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

shell::Result<void> Statement::bind(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(stmt_, index, value));
}

shell::Result<void> Statement::bind(int index, const std::optional<std::string>& text) {
  if (!text) return check_bind(sqlite3_bind_null(stmt_, index));
  return bind(index, std::string_view(*text));
}

shell::Result<void> Statement::bind(int index, const std::optional<std::int64_t>& value) {
  if (!value) return check_bind(sqlite3_bind_null(stmt_, index));
  return bind(index, *value);
}

shell::Result<bool> Statement::step() {
  switch (sqlite3_step(stmt_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return conn_->error();
  }
}

shell::Result<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::move(row).take_error();
    if (!*row) return {};
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  // Parameters not bound again before the next run are NULL, not their old values.
  sqlite3_clear_bindings(stmt_);
}

int Statement::column_type(int column) const { return sqlite3_column_type(stmt_, column); }

std::int64_t Statement::column_int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string_view Statement::column_text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (text == nullptr) return {};
  // column_text is called before column_bytes so the length is that of the converted text; a NULL
  // column gives an empty view, same as empty text.
  return {text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

}  // namespace db
