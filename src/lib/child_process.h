// Small helpers for the commands that run another program: spawned without a shell,
// with no descriptor of ours but the ones given, waited for with a bound, always reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace lib {

struct SpawnFds {
  int in = -1;   // -1: /dev/null
  int out = -1;  // -1: /dev/null
  int err = -1;  // -1: /dev/null
};

// Starts program (searched in PATH when it has no slash) with argv; the pid, or the
// error number of the failure.
struct Spawned {
  pid_t pid = -1;
  int error = 0;
};
Spawned spawn_program(const std::string& program, const std::vector<std::string>& argv, SpawnFds fds);

// Waits for pid until deadline; its wait status, or nothing when it is still running.
std::optional<int> wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline);

// Leaves pid running and reaps it on a background thread when it ends (no zombie).
void reap_later(pid_t pid);

}  // namespace lib
