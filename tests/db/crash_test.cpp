#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/db/fixture.h"

namespace dbtest {
namespace {

using Clock = std::chrono::steady_clock;

// The batch driver running on one batch file, its standard output in a pipe.
class Driver {
 public:
  explicit Driver(const fs::path& batch) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(DB_BATCH_DRIVER, DB_BATCH_DRIVER, batch.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~Driver() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // The next line of output ("" at its end).
  std::string line() {
    std::string text;
    char c;
    while (read(out_, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  void kill_now() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int wait_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

using CrashTest = AppFixture;

TEST_F(CrashTest, AKilledBatchLeavesAllRowsOrNoneAndASoundFile) {
  constexpr int kRecords = 10000;
  const fs::path batch = tmp_.path() / "batch.json", empty = tmp_.path() / "empty.json";
  {
    std::ofstream out(batch);
    out << "[";
    for (int i = 0; i < kRecords; ++i) {
      out << (i ? "," : "") << invoice("id-" + std::to_string(i), "N-" + std::to_string(i), i);
    }
    out << "]";
    std::ofstream(empty) << "[]";
  }

  // A whole run, to know how long the batch takes after set-up.
  Clock::duration whole;
  {
    setenv("XDG_DATA_HOME", (tmp_.path() / "whole").c_str(), 1);
    Driver driver(batch);
    ASSERT_EQ(driver.line(), "set up");
    const auto start = Clock::now();
    ASSERT_EQ(driver.line(), std::to_string(kRecords));
    whole = Clock::now() - start;
    EXPECT_EQ(driver.wait_exit(), 0);
  }

  int none = 0, all = 0, spilled = 0;  // spilled: uncommitted pages were in the WAL
  for (int tenth = 1; tenth <= 9; ++tenth) {
    const fs::path home = tmp_.path() / ("kill-" + std::to_string(tenth));
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    {
      Driver driver(batch);
      ASSERT_EQ(driver.line(), "set up");
      std::this_thread::sleep_for(whole * tenth / 10);
      driver.kill_now();
    }
    std::error_code ec;
    const auto wal = fs::file_size(home / kIdentifier / "invoices.db-wal", ec);
    if (!ec && wal > 32) ++spilled;
    {
      Driver restart(empty);  // opening again recovers the file
      EXPECT_EQ(restart.line(), "set up");
      EXPECT_EQ(restart.line(), "0");
      EXPECT_EQ(restart.wait_exit(), 0);
    }
    RawDb raw(home / kIdentifier / "invoices.db");
    EXPECT_EQ(raw.query("PRAGMA integrity_check"), "ok") << "killed at " << tenth << "/10";
    const std::string rows = raw.query("SELECT COUNT(*) FROM invoices");
    if (rows == "0") ++none;
    else if (rows == std::to_string(kRecords)) ++all;
    else ADD_FAILURE() << "killed at " << tenth << "/10: " << rows << " rows stored";
  }
  RecordProperty("killed_before_commit", none);
  RecordProperty("killed_after_commit", all);
  RecordProperty("killed_with_pages_in_wal", spilled);
  std::cerr << "before commit " << none << ", after " << all << ", wal written " << spilled << "\n";
}

}  // namespace
}  // namespace dbtest
