#include "src/db/schema.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "src/db/statement.h"
#include "src/db/transaction.h"

namespace db {
namespace {

constexpr const char* kCreateInvoices = R"(CREATE TABLE invoices (
    id TEXT PRIMARY KEY,
    invoice_number TEXT UNIQUE,
    source TEXT NOT NULL,
    invoice_type TEXT NOT NULL DEFAULT 'purchase',
    invoice_date TEXT,
    amount TEXT,
    tax TEXT,
    total TEXT,
    seller_name TEXT,
    seller_tax_id TEXT,
    buyer_name TEXT,
    buyer_tax_id TEXT,
    items TEXT,
    remarks TEXT,
    recognized_at INTEGER,
    created_at INTEGER DEFAULT (strftime('%s','now'))
);)";

// The columns of kCreateInvoices, in order.
constexpr std::array<std::string_view, 16> kInvoiceColumns = {
    "id",           "invoice_number", "source",        "invoice_type", "invoice_date", "amount",
    "tax",          "total",          "seller_name",   "seller_tax_id", "buyer_name",  "buyer_tax_id",
    "items",        "remarks",        "recognized_at", "created_at"};

constexpr std::array<const char*, 3> kInvoiceIndexes = {
    "CREATE INDEX IF NOT EXISTS idx_invoices_date ON invoices(invoice_date)",
    "CREATE INDEX IF NOT EXISTS idx_invoices_seller ON invoices(seller_name)",
    "CREATE INDEX IF NOT EXISTS idx_invoices_type ON invoices(invoice_type)"};

// processed_emails holds the attachment keys of one mailbox, named in processed_emails_owner;
// every other mailbox's keys are kept in mailbox_processed_emails (processed_commands.cpp).
constexpr const char* kOtherTables = R"(CREATE TABLE IF NOT EXISTS processed_emails (
    uid INTEGER NOT NULL,
    att_index INTEGER NOT NULL,
    PRIMARY KEY (uid, att_index)
);
CREATE TABLE IF NOT EXISTS processed_emails_owner (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    mailbox TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS mailbox_processed_emails (
    mailbox TEXT NOT NULL,
    uid INTEGER NOT NULL,
    att_index INTEGER NOT NULL,
    PRIMARY KEY (mailbox, uid, att_index)
);
CREATE TABLE IF NOT EXISTS invoice_files (
    id TEXT PRIMARY KEY,
    file_path TEXT UNIQUE NOT NULL,
    file_name TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    error_message TEXT,
    created_at INTEGER DEFAULT (strftime('%s','now')),
    updated_at INTEGER DEFAULT (strftime('%s','now'))
);
CREATE INDEX IF NOT EXISTS idx_invoice_files_status ON invoice_files(status);
CREATE INDEX IF NOT EXISTS idx_invoice_files_created ON invoice_files(created_at DESC);)";

constexpr const char* kRebuildName = "invoices_before_rebuild";

shell::Result<std::int64_t> count(Connection& conn, std::string_view sql) {
  auto stmt = Statement::prepare(conn, sql);
  if (!stmt) return std::move(stmt).take_error();
  auto row = stmt->step();
  if (!row) return std::move(row).take_error();
  return *row ? stmt->column_int(0) : 0;
}

// What a copied row gets where the old layout has no value for a column that a listed
// invoice needs: a fresh id, an empty source, the type column's default.
std::string_view fill_for(std::string_view column) {
  if (column == "id") return "lower(hex(randomblob(16)))";
  if (column == "source") return "''";
  if (column == "invoice_type") return "'purchase'";
  return {};
}

// The copy from the old table into the new one: every column the two share by name,
// plus the filled ones. The names come from kInvoiceColumns only, never from the file.
shell::Result<std::string> copy_statement(Connection& conn) {
  auto stmt = Statement::prepare(conn, std::string("SELECT name FROM pragma_table_info('") + kRebuildName + "')");
  if (!stmt) return std::move(stmt).take_error();
  std::vector<std::string> old_columns;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::move(row).take_error();
    if (!*row) break;
    old_columns.emplace_back(stmt->column_text(0));
  }
  std::string select, columns;
  for (std::string_view column : kInvoiceColumns) {
    const bool shared = std::find(old_columns.begin(), old_columns.end(), column) != old_columns.end();
    const auto fill = fill_for(column);
    if (!shared && fill.empty()) continue;
    const char* sep = columns.empty() ? "" : ", ";
    columns.append(sep).append(column);
    select.append(sep);
    if (!shared) {
      select.append(fill);
    } else if (fill.empty()) {
      select.append(column);
    } else {
      select.append("COALESCE(").append(column).append(", ").append(fill).append(")");
    }
  }
  return "INSERT OR IGNORE INTO invoices (" + columns + ") SELECT " + select + " FROM " + kRebuildName;
}

// An invoices table without a primary key comes from an earlier layout. It is rebuilt
// under the current definition in one transaction: the old table is renamed, the new
// one created, every row copied over by the columns both share (the first of two rows
// with one id or one number is kept; see fill_for for missing values), and the old
// table dropped.
shell::Result<void> rebuild_invoices(Connection& conn) {
  auto tx = Transaction::begin(conn);
  if (!tx) return std::move(tx).take_error();
  if (auto r = conn.execute_batch(std::string("ALTER TABLE invoices RENAME TO ") + kRebuildName); !r) return r;
  if (auto r = conn.execute_batch(kCreateInvoices); !r) return r;
  auto copy = copy_statement(conn);
  if (!copy) return std::move(copy).take_error();
  if (auto r = conn.execute_batch(*copy); !r) return r;
  if (auto r = conn.execute_batch(std::string("DROP TABLE ") + kRebuildName); !r) return r;
  return tx->commit();
}

// An existing invoices table: rebuilt or given invoice_type when older.
shell::Result<void> migrate_invoices(Connection& conn) {
  auto keys = count(conn, "SELECT COUNT(*) FROM pragma_table_info('invoices') WHERE pk = 1");
  if (!keys) return std::move(keys).take_error();
  if (*keys == 0) return rebuild_invoices(conn);

  auto typed = count(conn, "SELECT COUNT(*) FROM pragma_table_info('invoices') WHERE name = 'invoice_type'");
  if (!typed || *typed == 0) {
    return conn.execute_batch("ALTER TABLE invoices ADD COLUMN invoice_type TEXT NOT NULL DEFAULT 'purchase'");
  }
  return {};
}

shell::Result<bool> invoices_exists(Connection& conn) {
  auto tables = count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='invoices'");
  if (!tables) return std::move(tables).take_error();
  return *tables > 0;
}

// The invoices table: created when new; an existing one is migrated. A table that another
// start of the program created between the look and the creation is an existing one.
shell::Result<void> create_or_migrate_invoices(Connection& conn) {
  auto exists = invoices_exists(conn);
  if (exists && *exists) return migrate_invoices(conn);
  auto created = conn.execute_batch(kCreateInvoices);
  if (!created) {
    if (auto now = invoices_exists(conn); now && *now) return migrate_invoices(conn);
  }
  return created;
}

}  // namespace

shell::Result<void> create_or_migrate_schema(Connection& conn) {
  if (auto r = create_or_migrate_invoices(conn); !r) return r;
  for (const char* index : kInvoiceIndexes) {
    if (auto r = conn.execute_batch(index); !r) return r;
  }
  return conn.execute_batch(kOtherTables);
}

}  // namespace db
