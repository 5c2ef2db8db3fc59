/*
 * Kills a child process in the middle of a large db_insert_batch and checks that the database
 * afterwards holds either all rows or none and passes an integrity check. Invoke forks the program
 * at TAVLI_INVOKE with the batch as standard input and reads its standard error and output line by
 * line; set_up waits for the last set-up diagnostic, so timing starts when the batch itself
 * begins. One whole run measures the batch, then nine runs are killed after one to nine tenths of
 * that time, each in its own data directory, and a restart with an empty batch recovers the file
 * before it is inspected.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "shell/json/json.h"
#include "tests/db/fixture.h"

namespace dbtest {
namespace {

using Clock = std::chrono::steady_clock;

// tavli-invoke running db_insert_batch with its arguments from a file on standard
// input, its standard output and standard error in pipes.
class Invoke {
 public:
  explicit Invoke(const fs::path& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return;
    pid_ = fork();
    // In the child the args file becomes standard input and the write ends of the pipes become
    // standard output and error; the original descriptors are closed because the dup2 copies
    // suffice.
    if (pid_ == 0) {
      const int in = open(args.c_str(), O_RDONLY);
      dup2(in, STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      for (int fd : {in, out[0], out[1], err[0], err[1]}) close(fd);
      // _exit with 127 reports a failed exec without running handlers or flushing buffers
      // inherited through fork.
      execl(TAVLI_INVOKE, TAVLI_INVOKE, "db_insert_batch", "-", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent keeps only the read ends; with its own write ends still open, line() would never
    // see end-of-file after the child dies.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Invoke() {
    if (pid_ > 0) {
      // A child still running when the object goes away, for example after a failed ASSERT, is
      // killed and reaped so it does not outlive the test.
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {out_, err_}) {
      if (fd >= 0) close(fd);
    }
  }

  // Waits until the database is set up: the last diagnostic line of the set-up.
  bool set_up() {
    // An empty line or end-of-file ends the loop with false before the marker is seen.
    for (std::string l = line(err_); !l.empty(); l = line(err_)) {
      if (l == "WAL mode enabled") return true;
    }
    return false;
  }
  // The answer line on standard output ("" at its end).
  std::string answer() { return line(out_); }
  void kill_now() {
    kill(pid_, SIGKILL);
    // pid_ is reset so the destructor neither signals nor waits again.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int wait_exit() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // -1 when the child ended by a signal rather than by exiting.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static std::string line(int fd) {
    std::string text;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

using CrashTest = AppFixture;

TEST_F(CrashTest, AKilledBatchLeavesAllRowsOrNoneAndASoundFile) {
  constexpr int kRecords = 10000;
  const fs::path batch = tmp_.path() / "batch.json", empty = tmp_.path() / "empty.json";
  {
    std::string text = "[";
    for (int i = 0; i < kRecords; ++i) {
      text += (i ? "," : "") + invoice("id-" + std::to_string(i), "N-" + std::to_string(i), i);
    }
    text += "]";
    std::string args = "{\"invoices\":";
    json::write_string(args, text);
    std::ofstream(batch) << args << "}";
    std::ofstream(empty) << R"({"invoices":"[]"})";
  }

  // A whole run, to know how long the batch takes after set-up.
  Clock::duration whole;
  {
    setenv("XDG_DATA_HOME", (tmp_.path() / "whole").c_str(), 1);
    Invoke run(batch);
    ASSERT_TRUE(run.set_up());
    const auto start = Clock::now();
    ASSERT_EQ(run.answer(), std::to_string(kRecords));
    whole = Clock::now() - start;
    EXPECT_EQ(run.wait_exit(), 0);
  }

  int none = 0, all = 0, spilled = 0;  // spilled: uncommitted pages were in the WAL
  for (int tenth = 1; tenth <= 9; ++tenth) {
    const fs::path home = tmp_.path() / ("kill-" + std::to_string(tenth));
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    {
      Invoke run(batch);
      ASSERT_TRUE(run.set_up());
      // whole * tenth / 10 spreads the kills over the batch: with a whole run of 2 s, the third
      // run is killed 0.6 s after set-up.
      std::this_thread::sleep_for(whole * tenth / 10);
      run.kill_now();
    }
    std::error_code ec;
    const auto wal = fs::file_size(home / kIdentifier / "invoices.db-wal", ec);
    // The WAL header alone is 32 bytes, so a larger file means frames had been written before the
    // kill.
    if (!ec && wal > 32) ++spilled;
    {
      Invoke restart(empty);  // opening again recovers the file
      EXPECT_TRUE(restart.set_up());
      EXPECT_EQ(restart.answer(), "0");
      EXPECT_EQ(restart.wait_exit(), 0);
    }
    // Opened only after the restart, so the raw connection sees the recovered file.
    RawDb raw(home / kIdentifier / "invoices.db");
    EXPECT_EQ(raw.query("PRAGMA integrity_check"), "ok") << "killed at " << tenth << "/10";
    const std::string rows = raw.query("SELECT COUNT(*) FROM invoices");
    if (rows == "0") ++none;
    else if (rows == std::to_string(kRecords)) ++all;
    else ADD_FAILURE() << "killed at " << tenth << "/10: " << rows << " rows stored";
  }
  // The tallies only record where the kills landed; the test passes with any split between before
  // and after commit.
  RecordProperty("killed_before_commit", none);
  RecordProperty("killed_after_commit", all);
  RecordProperty("killed_with_pages_in_wal", spilled);
  std::cerr << "before commit " << none << ", after " << all << ", wal written " << spilled << "\n";
}

}  // namespace
}  // namespace dbtest
