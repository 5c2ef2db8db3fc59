// Small steps the command bodies share: run one statement with its bindings, and collect
// a listing statement's rows as JSON text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/result.h"
#include "src/db/records.h"
#include "src/db/statement.h"

namespace db {

// Binds args to ?1, ?2, ... of stmt, stopping at the first failure.
template <class... Args>
shell::Result<void> bind_all(Statement& stmt, const Args&... args) {
  [[maybe_unused]] int index = 0;
  shell::Result<void> bound;
  ((bound ? void(bound = stmt.bind(++index, args)) : void()), ...);
  return bound;
}

// Prepares sql, binds args to ?1, ?2, ... and runs it to the end.
template <class... Args>
shell::Result<void> execute(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (auto bound = bind_all(*stmt, args...); !bound) return bound;
  return stmt->run();
}

// The JSON text of the list of every row of sql (args bound to ?1, ?2, ...) that from_row
// converts; rows it declines are left out. Each record is appended as its row comes
// (append_json of records.h), so no list of records is held. A failure while stepping
// fails the whole listing: a shortened list would pass for the full one.
template <class FromRow, class... Args>
shell::Result<std::string> list_as_json(Connection& conn, std::string_view sql, FromRow from_row, const Args&... args) {
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  if (auto bound = bind_all(*stmt, args...); !bound) return std::move(bound).take_error();
  // The text grows fourfold up to 64 MiB, then twofold: a large listing costs mostly the
  // first writes to its memory, and each growth step leaves behind a buffer written in
  // full. Capacity reserved ahead and not yet written takes no memory.
  constexpr std::size_t kFirst = 64 * 1024, kHeadroom = 16 * 1024, kFourfoldUpTo = 64 * 1024 * 1024;
  std::string out;
  out.reserve(kFirst);
  out += '[';
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    auto record = from_row(*stmt);
    if (!record) continue;
    if (out.capacity() - out.size() < kHeadroom) {
      out.reserve(out.capacity() * (out.capacity() < kFourfoldUpTo ? 4 : 2));
    }
    if (out.size() > 1) out += ',';
    append_json(out, *record);
  }
  out += ']';
  return out;
}

}  // namespace db
