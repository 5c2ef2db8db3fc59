// bench_db [records]: db_insert_batch of N invoices (JSON text in) against the sqlite3
// shell running the same INSERT OR IGNORE statements in one transaction on the same
// schema, and db_get_invoices of N rows against `sqlite3 -json` on the same SELECT.
// Prints both times and their ratios. Needs the sqlite3 shell on PATH.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "shell/app_context.h"
#include "src/db/commands.h"
#include "src/db/setup.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string sql_text(const std::string& s) { return "'" + s + "'"; }

struct Invoice {
  std::string id, number, date, amount, tax, total, seller, seller_tax, buyer, buyer_tax, items, remarks;
  long long recognized_at;
};

Invoice make(int i) {
  const std::string n = std::to_string(i);
  return {"9b2f6c1e-0000-4000-8000-" + std::string(12 - std::min<size_t>(12, n.size()), '0') + n,
          "2400000000" + n,
          "2024-05-" + std::to_string(1 + i % 28),
          std::to_string(100 + i % 9000) + ".00",
          std::to_string(13 + i % 900) + ".00",
          std::to_string(113 + i % 9900) + ".00",
          "某某科技有限公司" + std::to_string(i % 50),
          "91310000MA1FL" + std::to_string(10000 + i % 50),
          "一人公司",
          "91310000MA1K000000",
          "[{\"name\":\"技术服务费\",\"quantity\":\"1\",\"unit_price\":\"100\",\"amount\":\"100\",\"tax_rate\":\"6%\"}]",
          "备注" + n,
          1714521600000LL + i};
}

std::string json_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string as_json(const Invoice& v) {
  auto f = [](const char* key, const std::string& value) {
    return std::string("\"") + key + "\":\"" + json_escaped(value) + "\"";
  };
  return "{" + f("id", v.id) + "," + f("invoiceNumber", v.number) + ",\"source\":\"upload\"," +
         "\"invoiceType\":\"purchase\"," + f("invoiceDate", v.date) + "," + f("amount", v.amount) + "," +
         f("tax", v.tax) + "," + f("total", v.total) + "," + f("sellerName", v.seller) + "," +
         f("sellerTaxId", v.seller_tax) + "," + f("buyerName", v.buyer) + "," + f("buyerTaxId", v.buyer_tax) +
         "," + f("items", v.items) + "," + f("remarks", v.remarks) +
         ",\"recognizedAt\":" + std::to_string(v.recognized_at) + "}";
}

std::string as_insert(const Invoice& v) {
  return "INSERT OR IGNORE INTO invoices (id, invoice_number, source, invoice_type, invoice_date, amount, tax, "
         "total, seller_name, seller_tax_id, buyer_name, buyer_tax_id, items, remarks, recognized_at) VALUES (" +
         sql_text(v.id) + "," + sql_text(v.number) + ",'upload','purchase'," + sql_text(v.date) + "," +
         sql_text(v.amount) + "," + sql_text(v.tax) + "," + sql_text(v.total) + "," + sql_text(v.seller) + "," +
         sql_text(v.seller_tax) + "," + sql_text(v.buyer) + "," + sql_text(v.buyer_tax) + "," + sql_text(v.items) +
         "," + sql_text(v.remarks) + "," + std::to_string(v.recognized_at) + ");\n";
}

// A fresh database with the application's schema in dir; its DbState.
std::shared_ptr<db::DbState> set_up(const fs::path& dir, shell::AppContext& app) {
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  // Keep the start-up lines off the report.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDERR_FILENO);
  auto ready = db::setup_database(app);
  std::cerr.flush();
  dup2(saved, STDERR_FILENO);
  close(null);
  close(saved);
  if (!ready) {
    std::cout << "set-up failed: " << ready.error() << "\n";
    std::exit(1);
  }
  return app.state<db::DbState>();
}

double run_shell(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) {
    std::cout << "failed: " << command << "\n";
    std::exit(1);
  }
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  char templ[] = "/tmp/bench-db-XXXXXX";
  const fs::path work = mkdtemp(templ);

  std::string batch = "[";
  std::ofstream script(work / "insert.sql");
  script << "BEGIN DEFERRED;\n";
  for (int i = 0; i < n; ++i) {
    const Invoice v = make(i);
    batch += (i ? "," : "") + as_json(v);
    script << as_insert(v);
  }
  batch += "]";
  script << "COMMIT;\n";
  script.close();

  // Ours: JSON text in, through the command.
  shell::AppContext ours_app("com.tavlivat.desktop");
  auto ours = set_up(work / "ours", ours_app);
  auto start = Clock::now();
  auto inserted = db::db_insert_batch(*ours, batch);
  const double ours_insert = seconds_since(start);
  if (!inserted) {
    std::cout << "db_insert_batch failed: " << inserted.error() << "\n";
    return 1;
  }

  // The shell: the same statements on the same schema, set up the same way.
  shell::AppContext shell_app("com.tavlivat.desktop");
  set_up(work / "shell", shell_app);
  const fs::path shell_db = work / "shell" / "com.tavlivat.desktop" / "invoices.db";
  const double shell_insert = run_shell("sqlite3 '" + shell_db.string() + "' < '" + (work / "insert.sql").string() + "'");

  // Both files in the same state for the listing: the shell's was written back when it
  // closed, ours is written back from its WAL here.
  {
    sqlite3* raw = nullptr;
    sqlite3_open((work / "ours" / "com.tavlivat.desktop" / "invoices.db").c_str(), &raw);
    sqlite3_exec(raw, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
  }
  // The listing is read-only: each side runs three times and its best time counts, which
  // keeps a busy machine's noise out of the ratio.
  double ours_list = 1e9, shell_list = 1e9;
  for (int round = 0; round < 3; ++round) {
    start = Clock::now();
    auto listed = db::db_get_invoices(*ours);
    ours_list = std::min(ours_list, seconds_since(start));
    if (!listed) {
      std::cout << "db_get_invoices failed: " << listed.error() << "\n";
      return 1;
    }
    shell_list = std::min(shell_list, run_shell(
        "sqlite3 -json '" + shell_db.string() +
        "' 'SELECT id, invoice_number, source, invoice_type, invoice_date, amount, tax, total, seller_name, "
        "seller_tax_id, buyer_name, buyer_tax_id, items, remarks, recognized_at FROM invoices ORDER BY "
        "recognized_at DESC' > /dev/null"));
  }

  std::printf("records                  %d\n", n);
  std::printf("insert  ours %.3f s  sqlite3 shell %.3f s  speed ratio %.2f (goal >= 0.70)\n", ours_insert,
              shell_insert, shell_insert / ours_insert);
  std::printf("listing ours %.3f s  sqlite3 -json %.3f s  time ratio  %.2f (goal <= 1.50)\n", ours_list,
              shell_list, ours_list / shell_list);
  fs::remove_all(work);
  return 0;
}
