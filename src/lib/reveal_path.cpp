#include <chrono>

#include "shell/file_io.h"
#include "src/lib/child_process.h"
#include "src/lib/documents.h"

namespace lib {

shell::Result<void> reveal_path(const std::string& path) {
  if (auto ok = shell::check_path(path); !ok) return ok;
  // The opener usually hands the file to an application and ends at once; one that
  // hangs must not hold the window longer than this.
  constexpr auto kWaitBound = std::chrono::seconds(10);
  const Spawned opener = spawn_program("xdg-open", {"xdg-open", path}, {});
  if (opener.pid < 0) return {};
  if (!wait_until(opener.pid, std::chrono::steady_clock::now() + kWaitBound)) reap_later(opener.pid);
  return {};
}

}  // namespace lib
