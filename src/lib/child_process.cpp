/*
 * Starts a program with posix_spawn and lets callers wait for it up to a deadline or hand it to a
 * background reaper. spawn_program maps the caller's three descriptors onto standard input, output
 * and error, or /dev/null where one is negative, and returns the pid or the spawn error number.
 * wait_until polls waitpid without blocking; reap_later waits in a detached thread so an abandoned
 * child is still reaped once it exits.
 */
#include "src/lib/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace lib {

Spawned spawn_program(const std::string& program, const std::vector<std::string>& argv, SpawnFds fds) {
  std::vector<char*> args;
  // posix_spawn's argv is not const-qualified but only read; the pointers stay valid because argv
  // outlives the spawn call.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (fds.in >= 0) {
    // The dup2 happens in the child only; the caller's descriptor stays open in this process.
    posix_spawn_file_actions_adddup2(&actions, fds.in, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (fds.out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, fds.out, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (fds.err >= 0) {
    posix_spawn_file_actions_adddup2(&actions, fds.err, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Nothing else of ours (the window's sockets, the database) reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with default signal handling and an empty mask whatever ours are.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  Spawned spawned;
  // A name without a slash is searched for in PATH by posix_spawnp; one with a slash is taken as a
  // path.
  const bool search = program.find('/') == std::string::npos;
  const int rc = search ? posix_spawnp(&spawned.pid, program.c_str(), &actions, &attributes, args.data(), environ)
                        : posix_spawn(&spawned.pid, program.c_str(), &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The spawn functions return the error number rather than setting errno, so rc is what callers
  // see.
  if (rc != 0) {
    spawned.pid = -1;
    spawned.error = rc;
  }
  return spawned;
}

std::optional<int> wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  auto pause = std::chrono::microseconds(200);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // status is the raw waitpid status, to be read with WIFEXITED and its kin.
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return 0;  // already reaped elsewhere: nothing to wait for
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    // The sleep never passes the deadline; pause doubles from 200 µs (400, 800, ..., 12800) and
    // then stays at 20 ms.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(20));
  }
}

void reap_later(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    // Only EINTR repeats the wait; any other failure ends the thread.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace lib
