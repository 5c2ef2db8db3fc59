/*
 * Wraps a sqlite3 handle in a move-only owner. open builds the Connection before checking the
 * result code, so a handle SQLite allocates even on failure is closed by the destructor, and the
 * error is that handle's message whenever a handle exists.
 */
#include "src/db/connection.h"

#include <sqlite3.h>

#include <utility>

namespace db {

shell::Result<Connection> Connection::open(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  Connection conn(raw);  // closes the handle on every path
  if (rc != SQLITE_OK) {
    // Without a handle there is no connection message, so the result code's generic text is used.
    if (raw == nullptr) return shell::fail(sqlite3_errstr(rc));
    return conn.error();
  }
  return conn;
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

// The old handle is closed before the other's is taken; sqlite3_close_v2 on null does nothing, so
// moved-from objects are harmless.
Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { sqlite3_close_v2(db_); }

std::string Connection::last_error() const { return sqlite3_errmsg(db_); }

shell::Result<void> Connection::busy_timeout(int milliseconds) {
  if (sqlite3_busy_timeout(db_, milliseconds) != SQLITE_OK) return error();
  return {};
}

shell::Result<void> Connection::execute_batch(const std::string& sql) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return error();
  return {};
}

int Connection::changes() const { return sqlite3_changes(db_); }

}  // namespace db
