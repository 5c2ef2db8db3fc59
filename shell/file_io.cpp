#include "shell/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "shell/os_error.h"

namespace shell {

Result<std::string> read_whole_file(const std::string& path, int* error_number) {
  auto failed = [&](int err) {
    if (error_number) *error_number = err;
    return fail(os_error(err));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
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
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace shell
