/*
 * Thin POSIX wrappers. open_regular_file checks the path and the file type; read_whole_file builds
 * on it and reads until end of file; write_all loops on write. Failures carry os_error text and,
 * where asked for, the errno.
 */
#include "shell/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/os_error.h"

namespace shell {

Result<void> check_path(std::string_view path) {
  // A NUL would silently cut the path short once it is passed as c_str().
  if (path.find('\0') != std::string_view::npos) return fail(os_error(EINVAL));
  return {};
}

Result<int> open_regular_file(const std::string& path, int* error_number) {
  auto failed = [&](int err) {
    if (error_number) *error_number = err;
    return fail(err != 0 ? os_error(err) : "not a regular file");
  };
  if (!check_path(path)) return failed(EINVAL);
  // O_NONBLOCK: opening a FIFO does not wait for a writer; for a regular file it changes nothing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return failed(errno);
  struct stat info {};
  // A failed fstat gives its errno, and a folder gets EISDIR for the system's text. Any other
  // non-regular kind leaves err at 0, which gives "not a regular file".
  const int err = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
  if (err != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return failed(err);
  }
  return fd;
}

Result<std::string> read_whole_file(const std::string& path, int* error_number) {
  auto failed = [&](int err) {
    if (error_number) *error_number = err;
    return fail(os_error(err));
  };
  // Open failures have already set error_number inside open_regular_file.
  auto opened = open_regular_file(path, error_number);
  if (!opened) return std::move(opened).take_error();
  const int fd = *opened;
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // Interrupted reads are retried; n == 0 marks the end of the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return failed(err);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

Result<void> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error(errno));
    // After a short write, the written prefix is dropped and the rest is written again.
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace shell
