// The commands on the invoices table.
#include <cstdint>

#include "src/db/boundary.h"
#include "src/db/commands.h"
#include "src/db/records.h"
#include "src/db/row_reader.h"
#include "src/db/sql_helpers.h"
#include "src/db/transaction.h"

namespace db {
namespace {

// Newest first by recognized_at.
constexpr const char* kSelectInvoices =
    "SELECT id, invoice_number, source, invoice_type, invoice_date, amount, tax, total, seller_name, "
    "seller_tax_id, buyer_name, buyer_tax_id, items, remarks, recognized_at FROM invoices "
    "ORDER BY recognized_at DESC";

// OR IGNORE skips a record that conflicts with an existing row, leaving the change count at 0.
constexpr const char* kInsertInvoice =
    "INSERT OR IGNORE INTO invoices (id, invoice_number, source, invoice_type, invoice_date, amount, tax, "
    "total, seller_name, seller_tax_id, buyer_name, buyer_tax_id, items, remarks, recognized_at) VALUES "
    "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

// Binds the record's fifteen fields in field order and runs the insert; the answer is
// the number of rows it changed (0 when OR IGNORE skipped the record).
shell::Result<int> insert(Connection& conn, Statement& stmt, const InvoiceRow& r) {
  // Resetting lets the batch reuse one prepared statement for each record. bound starts as
  // success; after the first failed bind the later binds are skipped and that first error is
  // returned. The order matches ?1 to ?15.
  stmt.reset();
  shell::Result<void> bound;
  int index = 0;
  auto bind = [&](const auto& value) {
    if (bound) bound = stmt.bind(++index, value);
  };
  bind(r.id), bind(r.invoice_number), bind(r.source), bind(r.invoice_type), bind(r.invoice_date);
  bind(r.amount), bind(r.tax), bind(r.total), bind(r.seller_name), bind(r.seller_tax_id);
  bind(r.buyer_name), bind(r.buyer_tax_id), bind(r.items), bind(r.remarks), bind(r.recognized_at);
  if (!bound) return std::move(bound).take_error();
  if (auto done = stmt.run(); !done) return std::move(done).take_error();
  // sqlite3_changes reports the insert just run, since it is the most recent change on this
  // connection.
  return conn.changes();
}

}  // namespace

shell::Result<json::Value> db_get_invoices(DbState& state) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    auto text = list_as_json(guard->conn(), kSelectInvoices, invoice_from_row);
    if (!text) return std::move(text).take_error();
    return json::Value(std::move(*text));
  });
}

// Answers true only when a row was added and false when OR IGNORE skipped a duplicate.
shell::Result<json::Value> db_insert_invoice(DbState& state, std::string_view invoice) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto record = read_invoice(invoice);
    if (!record) return std::move(record).take_error();
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    auto stmt = Statement::prepare(guard->conn(), kInsertInvoice);
    if (!stmt) return std::move(stmt).take_error();
    auto changed = insert(guard->conn(), *stmt, *record);
    if (!changed) return std::move(changed).take_error();
    return json::Value(*changed == 1);
  });
}

// Every record is parsed before locking, then all are inserted in one transaction. An early return
// drops tx, which rolls back. The count holds only rows actually added: 3 records of which 1
// already exists give 2.
shell::Result<json::Value> db_insert_batch(DbState& state, std::string_view invoices) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto records = read_invoices(invoices);
    if (!records) return std::move(records).take_error();
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    Connection& conn = guard->conn();
    auto tx = Transaction::begin(conn);
    if (!tx) return std::move(tx).take_error();
    auto stmt = Statement::prepare(conn, kInsertInvoice);
    if (!stmt) return std::move(stmt).take_error();
    std::uint64_t inserted = 0;
    for (const auto& record : *records) {
      auto changed = insert(conn, *stmt, record);
      if (!changed) return std::move(changed).take_error();  // the transaction rolls back
      inserted += static_cast<std::uint64_t>(*changed);
    }
    stmt->reset();  // a statement still running would keep the commit from finishing
    if (auto committed = tx->commit(); !committed) return std::move(committed).take_error();
    return json::Value(inserted);
  });
}

// Deleting an id that is not there is no error.
shell::Result<json::Value> db_delete_invoice(DbState& state, std::string_view id) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    if (auto r = execute(guard->conn(), "DELETE FROM invoices WHERE id = ?1", id); !r) {
      return std::move(r).take_error();
    }
    return json::Value();
  });
}

shell::Result<json::Value> db_clear_invoices(DbState& state) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    if (auto r = execute(guard->conn(), "DELETE FROM invoices"); !r) return std::move(r).take_error();
    return json::Value();
  });
}

// No ORDER BY, so rows come in whatever order SQLite yields.
shell::Result<json::Value> db_get_invoice_numbers(DbState& state) {
  return guarded([&]() -> shell::Result<json::Value> {
    auto guard = state.lock();
    if (!guard) return std::move(guard).take_error();
    auto text = list_as_json(guard->conn(), "SELECT invoice_number FROM invoices", text_from_row);
    if (!text) return std::move(text).take_error();
    return json::Value(std::move(*text));
  });
}

}  // namespace db
