// A transaction on a Connection: "BEGIN DEFERRED" when made, "COMMIT" on commit(), and
// "ROLLBACK" in the destructor when it was not committed (also after a failed commit).
// The destructor never throws; a failing rollback is ignored (SQLite has then already
// ended the transaction itself).
//
// Thread-safety: none; it belongs to the thread that holds its connection.
#pragma once

#include "shell/result.h"
#include "src/db/connection.h"

namespace db {

class Transaction {
 public:
  static shell::Result<Transaction> begin(Connection& conn);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  shell::Result<void> commit();

 private:
  explicit Transaction(Connection& conn) : conn_(&conn) {}
  Connection* conn_;
  bool open_ = true;
};

}  // namespace db
