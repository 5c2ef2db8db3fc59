#include "src/db/transaction.h"

#include <sqlite3.h>

#include <utility>

namespace db {

shell::Result<Transaction> Transaction::begin(Connection& conn) {
  if (auto begun = conn.execute_batch("BEGIN DEFERRED"); !begun) return std::move(begun).take_error();
  return Transaction(conn);
}

Transaction::Transaction(Transaction&& other) noexcept
    : conn_(other.conn_), open_(std::exchange(other.open_, false)) {}

Transaction::~Transaction() {
  // After some failures SQLite has rolled back already; then there is nothing to end.
  if (open_ && sqlite3_get_autocommit(conn_->handle()) == 0) {
    sqlite3_exec(conn_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

shell::Result<void> Transaction::commit() {
  if (auto committed = conn_->execute_batch("COMMIT"); !committed) return committed;
  open_ = false;
  return {};
}

}  // namespace db
