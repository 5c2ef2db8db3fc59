/*
 * Start-up helpers: `parse_launch_args` reads launch flags, `run_on_thread` runs work on a new
 * thread with a chosen stack size and blocks until it ends, and `fatal` ends the process with a
 * message and exit status 101.
 */
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/app.h"

namespace shell {

LaunchOptions parse_launch_args(const std::vector<std::string>& args, bool test_build) {
  LaunchOptions options;
  // Outside test builds every argument is ignored and the default options are returned, so
  // `--automation` has no effect there.
  if (!test_build) return options;
  for (const std::string& arg : args) {
    if (arg == "--automation") options.automation = true;
  }
  return options;
}

namespace {

void* run_work(void* arg) {
  (*static_cast<std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

// `work` lives in this frame and its address goes to the thread; this is sound only because the
// thread is joined before the function returns.
Result<void> run_on_thread(std::size_t stack_size, std::function<void()> work) {
  pthread_attr_t attr;
  // The pthread functions return the error number instead of setting errno, so `rc` goes straight
  // to `strerror`.
  if (int rc = pthread_attr_init(&attr); rc != 0) return fail(std::strerror(rc));
  // A rejected stack size (for example one below the system minimum) leaves `rc` non-zero, which
  // skips thread creation but still reaches the attribute clean-up below.
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, run_work, &work);
  pthread_attr_destroy(&attr);
  // Error text has the form "message (os error N)", the same form `os_error` produces.
  if (rc != 0) return fail(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
  pthread_join(thread, nullptr);
  return {};
}

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  // `_Exit` runs no exit handlers or destructors and need not flush stdio, so every output stream
  // is flushed first so the message is not lost.
  std::fflush(nullptr);
  std::_Exit(101);
}

}  // namespace shell
