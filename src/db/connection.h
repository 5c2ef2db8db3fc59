// One SQLite connection, closed when the object goes. Errors are SQLite's own
// messages (sqlite3_errmsg), unchanged.
//
// Thread-safety: none. The connection is opened without SQLite's per-connection mutex;
// whoever shares it serialises every use (DbState does).
#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"

struct sqlite3;

namespace db {

class Connection {
 public:
  // Opens path with the given sqlite3_open_v2 flags.
  static shell::Result<Connection> open(const std::string& path, int flags);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  sqlite3* handle() const { return db_; }

  // SQLite's message for the last failure on this connection.
  std::string last_error() const;
  shell::Error error() const { return shell::fail(last_error()); }

  shell::Result<void> busy_timeout(int milliseconds);

  // Runs one or more ';'-separated statements, discarding any rows they yield.
  shell::Result<void> execute_batch(const std::string& sql);

  // Rows changed by the most recently completed INSERT, UPDATE or DELETE.
  int changes() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace db
