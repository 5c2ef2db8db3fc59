// A private data directory per test, the database set up in it, and small helpers to
// look at the file behind the commands' backs.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "src/db/commands.h"
#include "src/db/db_state.h"
#include "src/db/setup.h"

namespace dbtest {

namespace fs = std::filesystem;

inline constexpr const char* kIdentifier = "com.tavlivat.desktop";

// A fresh directory under $TAVLI_TEST_WORK (or the system temp dir), removed at the end.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TAVLI_TEST_WORK");
    std::string templ = (base && *base ? fs::path(base) : fs::temp_directory_path()) / "dbtest-XXXXXX";
    path_ = mkdtemp(templ.data()) ? fs::path(templ) : fs::path();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A second, plain connection to a database file (outside DbState).
class RawDb {
 public:
  explicit RawDb(const fs::path& file) { sqlite3_open(file.c_str(), &db_); }
  ~RawDb() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }

  // Runs sql; returns "" or SQLite's message.
  std::string exec(const std::string& sql) const {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) == SQLITE_OK) return "";
    std::string message = err ? err : "?";
    sqlite3_free(err);
    return message;
  }
  // Every value of every row, each value as text ("NULL" for NULL), rows joined by "|"
  // between values and ";" between rows.
  std::string query(const std::string& sql) const {
    std::string out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return sqlite3_errmsg(db_);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      if (!out.empty()) out += ";";
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        if (c) out += "|";
        const auto* t = sqlite3_column_text(stmt, c);
        out += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
    }
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// An application whose data directory lies in a TempDir (XDG_DATA_HOME points there).
class AppFixture : public ::testing::Test {
 protected:
  AppFixture() : app_(kIdentifier) { setenv("XDG_DATA_HOME", tmp_.path().c_str(), 1); }

  fs::path data_dir() const { return tmp_.path() / kIdentifier; }
  fs::path db_file() const { return data_dir() / "invoices.db"; }

  // setup_database, with what it wrote to standard error.
  shell::Result<void> setup(std::string* diagnostics = nullptr) {
    ::testing::internal::CaptureStderr();
    auto result = db::setup_database(app_);
    std::string err = ::testing::internal::GetCapturedStderr();
    if (diagnostics) *diagnostics = err;
    return result;
  }

  TempDir tmp_;
  shell::AppContext app_;
};

// The database set up and its DbState at hand.
class DbFixture : public AppFixture {
 protected:
  void SetUp() override {
    auto ready = setup();
    ASSERT_TRUE(ready.ok()) << ready.error();
    state_ = app_.state<db::DbState>();
    ASSERT_NE(state_, nullptr);
  }
  db::DbState& state() { return *state_; }

  std::shared_ptr<db::DbState> state_;
};

// The answer as text: the JSON text of a listing, or "true"/"false"/"null"/a number,
// or "error: " + the error text.
std::string answer(const shell::Result<json::Value>& r);

// A minimal invoice object: id, number (omitted when empty), source "upload",
// type "purchase", money texts, recognizedAt.
std::string invoice(const std::string& id, const std::string& number, long long recognized_at = 1);

}  // namespace dbtest
