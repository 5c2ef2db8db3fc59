/*
 * Tests the lock inside DbState, the Transaction wrapper and waiting on another writer.
 * kAllCommands calls every command once with valid arguments, so the poisoning test can show that
 * each one refuses to run after a lock holder failed. The transaction test uses an in-memory
 * connection to show rollback on destruction unless committed, and that a second begin is refused
 * while one is open. The last test holds the write lock from another connection: a write waits a
 * few seconds, fails with "database is locked" and loses nothing once the lock is released.
 */
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "src/db/connection.h"
#include "src/db/statement.h"
#include "src/db/transaction.h"
#include "tests/db/fixture.h"

namespace dbtest {
namespace {

using Clock = std::chrono::steady_clock;

// Every command once, with valid arguments.
const std::vector<std::pair<const char*, std::function<shell::Result<json::Value>(db::DbState&)>>> kAllCommands = {
    {"db_get_invoices", [](db::DbState& s) { return db::db_get_invoices(s); }},
    {"db_insert_invoice", [](db::DbState& s) { return db::db_insert_invoice(s, invoice("a", "N1")); }},
    {"db_insert_batch", [](db::DbState& s) { return db::db_insert_batch(s, "[]"); }},
    {"db_delete_invoice", [](db::DbState& s) { return db::db_delete_invoice(s, "a"); }},
    {"db_clear_invoices", [](db::DbState& s) { return db::db_clear_invoices(s); }},
    {"db_get_invoice_numbers", [](db::DbState& s) { return db::db_get_invoice_numbers(s); }},
    {"db_get_processed", [](db::DbState& s) { return db::db_get_processed(s); }},
    {"db_save_processed", [](db::DbState& s) { return db::db_save_processed(s, "[]"); }},
    {"db_get_mailbox_processed", [](db::DbState& s) { return db::db_get_mailbox_processed(s, "qq:a"); }},
    {"db_save_mailbox_processed", [](db::DbState& s) { return db::db_save_mailbox_processed(s, "qq:a", "[]"); }},
    {"db_save_invoice_file",
     [](db::DbState& s) {
       // Entries run in table order, so the file "f" saved here exists when the status update and
       // the delete below act on it.
       return db::db_save_invoice_file(s, R"({"id":"f","filePath":"/p","fileName":"p","fileSize":1,)"
                                          R"("status":"pending","createdAt":1,"updatedAt":1})");
     }},
    {"db_update_invoice_file_status",
     [](db::DbState& s) { return db::db_update_invoice_file_status(s, "f", "success", std::nullopt); }},
    {"db_get_invoice_files", [](db::DbState& s) { return db::db_get_invoice_files(s); }},
    {"db_delete_invoice_file", [](db::DbState& s) { return db::db_delete_invoice_file(s, "f"); }},
    {"db_clear_invoice_files", [](db::DbState& s) { return db::db_clear_invoice_files(s); }},
};

using DbStateTest = DbFixture;

TEST_F(DbStateTest, AHolderThatFailsInsidePoisonsTheLockForEveryCommand) {
  // Ending normally, with or without an error answer, leaves the lock sound.
  { auto guard = state().lock(); }
  // A malformed invoice gets an error answer without poisoning the lock.
  EXPECT_FALSE(db::db_insert_invoice(state(), "{").ok());
  for (const auto& [name, run] : kAllCommands) EXPECT_TRUE(run(state()).ok()) << name;
  EXPECT_FALSE(state().poisoned());

  try {
    // The exception thrown while this guard is held unwinds through it, and that marks the lock
    // poisoned.
    auto guard = state().lock();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(state().poisoned());
  for (const auto& [name, run] : kAllCommands) {
    // Every command gives the same poisoned-lock answer.
    EXPECT_EQ(answer(run(state())), "error: poisoned lock: another task failed inside") << name;
  }
  // A reading error is still answered first: the lock is not taken for it.
  EXPECT_EQ(answer(db::db_insert_invoice(state(), "")).rfind("error: EOF while parsing a value", 0), 0u);
}

TEST(TransactionTest, RollsBackUnlessCommitted) {
  auto conn = db::Connection::open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(conn->execute_batch("CREATE TABLE t (x)").ok());
  {
    // Destroying the transaction without a commit rolls it back, so only the committed 2 remains.
    auto tx = db::Transaction::begin(*conn);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(conn->execute_batch("INSERT INTO t VALUES (1)").ok());
  }
  {
    auto tx = db::Transaction::begin(*conn);
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(conn->execute_batch("INSERT INTO t VALUES (2)").ok());
    ASSERT_TRUE(tx->commit().ok());
  }
  {
    auto rows = db::Statement::prepare(*conn, "SELECT group_concat(x) FROM t");
    ASSERT_TRUE(rows.ok() && rows->step().ok());
    EXPECT_EQ(rows->column_text(0), "2");
  }
  // While this transaction stays open, a second begin fails with SQLite's own message.
  auto nested = db::Transaction::begin(*conn);
  ASSERT_TRUE(nested.ok());
  auto again = db::Transaction::begin(*conn);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "cannot start a transaction within a transaction");
}

TEST_F(DbStateTest, AWriterElsewhereMakesWritesWaitThenFailWithNothingLost) {
  ASSERT_EQ(answer(db::db_insert_invoice(state(), invoice("mine", "N1"))), "true");
  RawDb other(db_file());
  // BEGIN IMMEDIATE takes the write lock and holds it until COMMIT.
  ASSERT_EQ(other.exec("BEGIN IMMEDIATE; INSERT INTO invoices (id, source) VALUES ('theirs', 'email')"), "");

  // Readers are not blocked in WAL mode.
  EXPECT_EQ(answer(db::db_get_invoice_numbers(state())), R"(["N1"])");
  const auto start = Clock::now();
  // The batch write waits for the lock and then gives up. The bounds below require a wait of at
  // least 4.5 s and at most 9 s.
  EXPECT_EQ(answer(db::db_insert_batch(state(), "[" + invoice("late", "N2") + "]")), "error: database is locked");
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_LE(waited, std::chrono::milliseconds(9000));

  ASSERT_EQ(other.exec("COMMIT"), "");
  // After the other side commits, the invoice that failed inserts. All three rows are present, so
  // the failed batch left nothing and the other writer's row survived.
  EXPECT_EQ(answer(db::db_insert_invoice(state(), invoice("late", "N2"))), "true");
  EXPECT_EQ(other.query("SELECT id FROM invoices ORDER BY id"), "late;mine;theirs");
}

}  // namespace
}  // namespace dbtest
