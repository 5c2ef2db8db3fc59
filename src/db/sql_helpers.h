// Small steps the command bodies share: run one statement with its bindings, and collect
// a listing statement's rows as JSON text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"
#include "src/db/statement.h"

namespace db {

// Prepares sql, binds args to ?1, ?2, ... and runs it to the end.
template <class... Args>
shell::Result<void> execute(Connection& conn, std::string_view sql, const Args&... args) {
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  [[maybe_unused]] int index = 0;
  shell::Result<void> bound;
  ((bound ? void(bound = stmt->bind(++index, args)) : void()), ...);
  if (!bound) return bound;
  return stmt->run();
}

// The JSON text of the list of every row of sql that from_row converts; rows it declines
// are left out. Each record is written as its row comes (no list of records is held),
// by write_list on a list of one, whose "[" and "]" are dropped. A failure while
// stepping fails the whole listing: a shortened list would pass for the full one.
template <class FromRow, class WriteList>
shell::Result<std::string> list_as_json(Connection& conn, std::string_view sql, FromRow from_row,
                                        WriteList write_list) {
  using Record = typename decltype(from_row(std::declval<const Statement&>()))::value_type;
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  std::string out = "[";
  std::vector<Record> one(1);
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    auto record = from_row(*stmt);
    if (!record) continue;
    one[0] = std::move(*record);
    const std::string element = write_list(one);
    if (out.size() > 1) out += ',';
    out.append(element, 1, element.size() - 2);
  }
  out += ']';
  return out;
}

}  // namespace db
