#include "src/db/setup.h"

#include <sqlite3.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <system_error>
#include <thread>

#include "src/db/connection.h"
#include "src/db/db_state.h"
#include "src/db/dirs.h"
#include "src/db/schema.h"
#include "src/db/statement.h"

namespace db {
namespace {

constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
constexpr int kBusyTimeoutMs = 5000;

// A row is "processing" only while a recognition run of the page holds it, and no run
// outlives the process that started it. Only the status changes; updated_at and the rest
// stay as the row was left.
constexpr const char* kReleaseLeftRows = "UPDATE invoice_files SET status = 'pending' WHERE status = 'processing'";

// The path in double quotes, with quotation marks and backslashes escaped.
std::string quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Another start of the program may hold the file at this moment. Switching the journal
// mode can answer "database is locked" at once, without waiting in the busy handler, so
// the switch is tried again until the busy time is up.
shell::Result<void> enable_wal(Connection& conn) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  for (;;) {
    auto stmt = Statement::prepare(conn, "PRAGMA journal_mode = WAL");
    auto done = stmt ? stmt->run() : shell::Result<void>(std::move(stmt).take_error());
    const int code = sqlite3_errcode(conn.handle()) & 0xff;
    if (done || (code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= deadline) {
      return done;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

shell::Result<void> setup_database(shell::AppContext& app) {
  auto dir = app.app_data_dir();
  if (!dir) return std::move(dir).take_error();
  if (auto made = create_dir_all(*dir); !made) return made;

  const auto db_path = *dir / "invoices.db";
  std::cerr << "DB path: " << quoted(db_path.string()) << std::endl;
  std::error_code ec;
  const bool exists = std::filesystem::exists(db_path, ec);
  std::cerr << "DB exists: " << (exists ? "true" : "false") << std::endl;

  auto conn = Connection::open(db_path.string(), kOpenFlags);
  if (!conn) return std::move(conn).take_error();
  std::cerr << "DB opened successfully" << std::endl;

  if (auto r = conn->busy_timeout(kBusyTimeoutMs); !r) return r;
  if (auto r = enable_wal(*conn); !r) return r;
  std::cerr << "WAL mode enabled" << std::endl;

  if (auto r = create_or_migrate_schema(*conn); !r) return r;
  // Rows left "processing" by an earlier start become "pending" again, free to be
  // recognised. The page is served only after the set-up, so no run of this start holds a
  // row yet. A failure keeps the rows as they were, which is no reason to refuse the start.
  if (auto r = conn->execute_batch(kReleaseLeftRows); !r) {
    std::cerr << "Rows left processing kept: " << r.error() << std::endl;
  }

  app.manage(std::make_shared<DbState>(std::move(*conn)));
  return create_dir_all(*dir / "attachments");
}

}  // namespace db
