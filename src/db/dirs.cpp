/*
 * Creates a directory chain recursively: mkdir first, and on ENOENT create the parent and retry. A
 * path that turns out to be a directory is success, even when another process made it.
 */
#include "src/db/dirs.h"

#include <sys/stat.h>

#include "shell/os_error.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace db {
namespace {

shell::Error os_error(int err) { return shell::fail(shell::os_error(err)); }

bool is_dir(const std::filesystem::path& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

shell::Result<void> create_dir_all(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  if (::mkdir(dir.c_str(), 0777) == 0) return {};
  const int err = errno;
  if (is_dir(dir)) return {};  // there already, or made by someone else meanwhile
  // Any other error, such as a file in the way or a denied permission, is reported as is.
  if (err != ENOENT) return os_error(err);
  const auto parent = dir.parent_path();
  // A root's parent is itself, which ends the recursion.
  if (parent == dir) return os_error(err);
  if (auto made = create_dir_all(parent); !made) return made;
  if (::mkdir(dir.c_str(), 0777) == 0 || is_dir(dir)) return {};
  return os_error(errno);
}

}  // namespace db
