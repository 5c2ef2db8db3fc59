// The commands on the processed_emails table.
#include <cstdint>
#include <limits>

#include "src/db/boundary.h"
#include "src/db/commands.h"
#include "src/db/records.h"
#include "src/db/row_reader.h"
#include "src/db/sql_helpers.h"

namespace db {

shell::Result<json::Value> db_get_processed(DbState& state) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    auto text = list_as_json(guard->conn(), "SELECT uid, att_index FROM processed_emails", processed_key_from_row);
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
      if (key.att_index > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return shell::fail("out of range integral type conversion attempted");
      }
      auto done = execute(guard->conn(), "INSERT OR IGNORE INTO processed_emails (uid, att_index) VALUES (?1, ?2)",
                          static_cast<std::int64_t>(key.uid), static_cast<std::int64_t>(key.att_index));
      if (!done) return std::move(done).take_error();
    }
    return json::Value();
  });
}

shell::Result<json::Value> db_clear_processed(DbState& state) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    if (auto r = execute(guard->conn(), "DELETE FROM processed_emails"); !r) return std::move(r).take_error();
    return json::Value();
  });
}

}  // namespace db
