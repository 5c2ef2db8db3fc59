/*
 * Answers a path's size from stat, following links, after shell::check_path vets the path; a
 * failing stat answers the OS error text.
 */
#include <errno.h>
#include <sys/stat.h>

#include <cstdint>

#include "src/lib/documents.h"
#include "shell/file_io.h"
#include "shell/os_error.h"

namespace lib {

shell::Result<json::Value> get_file_metadata(const std::string& path) {
  if (auto ok = shell::check_path(path); !ok) return std::move(ok).take_error();
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return shell::fail(shell::os_error(errno));
  shell::Result<json::Value> reply = json::Value(json::Object{});
  reply->as_object()["size"] = static_cast<std::uint64_t>(info.st_size);
  return reply;
}

}  // namespace lib
