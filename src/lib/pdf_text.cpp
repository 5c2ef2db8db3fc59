// extract_pdf_text: the document is read by a separate program, mirel-pdf-text, so that
// no document can end or hang the application: the child has a memory limit of its own,
// the parent a deadline, and a crash, a time-out or a refusal becomes an error text.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <filesystem>
#include <new>

#include "src/lib/child_process.h"
#include "src/lib/documents.h"
#include "shell/file_io.h"
#include "shell/os_error.h"
#include "src/lib/pdf_text_protocol.h"
#include "shell/unique_fd.h"

namespace lib {
namespace {

// Read on every extraction for both the helper path and the time limit. use_pdf_text_helper
// replaces it whole.
PdfTextHelper& chosen_helper() {
  static PdfTextHelper helper;
  return helper;
}

// Installed beside the running program; never looked up in the environment or PATH.
std::string helper_path() {
  if (!chosen_helper().path.empty()) return chosen_helper().path;
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  // A failed or relative link yields a path under /nonexistent, so the spawn fails and the error
  // text still names the helper.
  if (failed || !self.is_absolute()) return "/nonexistent/" + std::string(pdf_text::kHelperName);
  return (self.parent_path() / pdf_text::kHelperName).string();
}

std::string failed(const std::string& why) { return "PDF text extraction failed: " + why; }

}  // namespace

void use_pdf_text_helper(PdfTextHelper helper) { chosen_helper() = std::move(helper); }

shell::Result<std::string> extract_pdf_text(const std::string& path) {
  auto opened = shell::open_regular_file(path);
  if (!opened) return std::move(opened).take_error();
  shell::UniqueFd file{*opened};

  int ends[2];
  // Both ends close on exec, so the child gets the write end only as the output descriptor
  // spawn_program hands it.
  if (::pipe2(ends, O_CLOEXEC) != 0) return shell::fail(failed(shell::os_error(errno)));
  shell::UniqueFd from_child{ends[0]};
  shell::UniqueFd to_parent{ends[1]};

  const std::string helper = helper_path();
  // The helper's standard error is ours: it tells there what this machine lacks.
  const Spawned child = spawn_program(helper, {helper}, {.in = file.fd, .out = to_parent.fd, .err = STDERR_FILENO});
  // Closing the parent's copy of the write end lets read see end of file once the child's output
  // closes. Kept open, the loop could end only at the deadline.
  to_parent.reset();
  file.reset();
  if (child.pid < 0) return shell::fail(failed("cannot start " + helper + ": " + shell::os_error(child.error)));

  // One deadline covers both reading and the final wait. For example, with a 30 s limit and 29 s
  // spent reading, wait_until has 1 s left.
  const auto deadline = std::chrono::steady_clock::now() + chosen_helper().time_limit;
  // Every return after a successful spawn that does not reach a wait status goes through this, so
  // the child is neither left running nor left unreaped. waitpid is retried only on EINTR.
  auto kill_and_reap = [&] {
    ::kill(child.pid, SIGKILL);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
  };

  std::string output;
  try {
    char chunk[1 << 16];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        kill_and_reap();
        return shell::fail(std::string(pdf_text::kTimedOut));
      }
      pollfd ready{from_child.fd, POLLIN, 0};
      // The timeout is the time left in milliseconds, capped at INT_MAX. A timeout (0) or EINTR
      // loops back to the deadline check.
      const int n = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
      if (n < 0 && errno != EINTR) {
        kill_and_reap();
        return shell::fail(failed(shell::os_error(errno)));
      }
      if (n <= 0) continue;
      const ssize_t got = ::read(from_child.fd, chunk, sizeof chunk);
      if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        kill_and_reap();
        return shell::fail(failed(shell::os_error(errno)));
      }
      // End of file means the child closed its output. Its exit status is collected below.
      if (got == 0) break;
      output.append(chunk, static_cast<std::size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    kill_and_reap();
    return shell::fail("PDF text too large to hold in memory");
  }

  const auto status = wait_until(child.pid, deadline);
  if (!status) {
    kill_and_reap();
    return shell::fail(std::string(pdf_text::kTimedOut));
  }
  if (WIFEXITED(*status)) {
    switch (WEXITSTATUS(*status)) {
      case pdf_text::kExitText:
        return output;
      // A refusal answers the helper's own output as the error text, unprefixed.
      case pdf_text::kExitRefused:
        return shell::fail(std::move(output));
      default:
        return shell::fail(failed("the extractor exited with status " + std::to_string(WEXITSTATUS(*status))));
    }
  }
  if (WIFSIGNALED(*status)) {
    return shell::fail(failed(std::string("the extractor crashed (") + strsignal(WTERMSIG(*status)) + ")"));
  }
  return shell::fail(failed("the extractor ended abnormally"));
}

}  // namespace lib
