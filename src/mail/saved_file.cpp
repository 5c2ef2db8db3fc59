#include "src/mail/saved_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "shell/file_io.h"
#include "shell/os_error.h"
#include "shell/unique_fd.h"
#include "src/mail/blocked_signal.h"

namespace mail {
namespace {

// True when path still names the file open at fd.
bool names_same_file(const std::string& path, int fd) {
  struct stat at_path {}, open {};
  return ::lstat(path.c_str(), &at_path) == 0 && ::fstat(fd, &open) == 0 && at_path.st_dev == open.st_dev &&
         at_path.st_ino == open.st_ino;
}

// Removes the temporary files of `prefix` in the folder whose writer is gone: those whose
// lock can be taken. Anything that cannot be opened or locked stays.
void remove_dead_leftovers(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string path = folder + "/" + name;
    shell::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (file.fd < 0 || ::flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;
    if (names_same_file(path, file.fd)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// The answers of a file system that has no locks at all: ENOLCK on NFS without a lock
// daemon, EOPNOTSUPP or ENOSYS elsewhere.
bool locks_unsupported(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS; }

// A new temporary file "<prefix>XXXXXX" in the folder, created with mode 0666 less the
// umask and locked, or unlocked where the file system has no locks; its path goes to
// `path`. A file made here and not handed back is removed.
shell::Result<int> create_locked_temp(const std::string& folder, const std::string& prefix, std::string& path) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = folder + "/" + prefix;
    for (int i = 0; i < 6; ++i) path.push_back(kLetters[pick(random)]);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return shell::fail(shell::os_error(errno));
    if (::flock(fd, LOCK_EX) != 0) {
      const int error = errno;
      // Without locks no clean-up ever takes this file for a leftover.
      if (locks_unsupported(error)) return fd;
      ::unlink(path.c_str());
      ::close(fd);
      return shell::fail(shell::os_error(error));
    }
    // Another download's clean-up may have taken the lock of this file before us and
    // removed it: then it is no longer ours, and we start again with a new one.
    if (names_same_file(path, fd)) return fd;
    ::close(fd);
  }
  return shell::fail(shell::os_error(EEXIST));
}

}  // namespace

shell::Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                 const std::string& temp_stem) {
  const std::string folder = path.parent_path().string();
  const std::string prefix = "." + temp_stem + ".part-";
  remove_dead_leftovers(folder, prefix);
  std::string temp;
  auto created = create_locked_temp(folder, prefix, temp);
  if (!created) return std::move(created).take_error();
  shell::UniqueFd file(*created);
  shell::Result<void> done = [&] {
    BlockedSignal no_sigxfsz(SIGXFSZ);  // past the file-size limit the write fails instead
    return shell::write_all(file.fd, bytes);
  }();
  if (done && ::fsync(file.fd) != 0) done = shell::fail(shell::os_error(errno));
  // Renamed while still locked, so that no clean-up takes it for a leftover.
  if (done && ::rename(temp.c_str(), path.c_str()) != 0) done = shell::fail(shell::os_error(errno));
  if (!done) ::unlink(temp.c_str());
  return done;  // the lock goes with the descriptor
}

}  // namespace mail
