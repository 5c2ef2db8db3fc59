// One prepared statement over a Connection, finalized when the object goes.
//
// Thread-safety: none; it belongs to the thread that holds its connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "src/db/connection.h"

struct sqlite3_stmt;

namespace db {

class Statement {
 public:
  // Prepares the first statement of sql.
  static shell::Result<Statement> prepare(Connection& conn, std::string_view sql);

  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1. Text is bound by length (inner NULs kept), and an
  // absent optional binds NULL.
  shell::Result<void> bind(int index, std::string_view text);
  shell::Result<void> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  shell::Result<void> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  shell::Result<void> bind(int index, std::int64_t value);
  shell::Result<void> bind(int index, const std::optional<std::string>& text);
  shell::Result<void> bind(int index, const std::optional<std::int64_t>& value);

  // One step: true when a row is ready, false when the statement is done.
  shell::Result<bool> step();
  // Steps to the end, for statements that yield no rows.
  shell::Result<void> run();
  // Makes the statement ready to run again (bindings are replaced by the next binds).
  void reset();

  // Column access for the current row; columns are numbered from 0.
  int column_type(int column) const;  // SQLITE_INTEGER, SQLITE_TEXT, SQLITE_NULL, ...
  std::int64_t column_int(int column) const;
  std::string_view column_text(int column) const;

 private:
  Statement(Connection& conn, sqlite3_stmt* stmt) : conn_(&conn), stmt_(stmt) {}
  shell::Result<void> check_bind(int rc);

  Connection* conn_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace db
