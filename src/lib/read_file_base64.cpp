// read_file_base64: the file is read in pieces and encoded as it comes, so only the
// Base64 text is held whole.
#include "src/lib/documents.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "shell/base64.h"
#include "src/lib/memory_check.h"
#include "shell/os_error.h"
#include "src/lib/unique_fd.h"

namespace lib {

namespace {

// Lets the kernel back a large fresh buffer with huge pages: far fewer page faults
// while it is first written.
void prefer_huge_pages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHuge = 2u << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

std::string too_large(std::size_t bytes) {
  return "file too large to hold in memory (" + std::to_string(bytes) + " bytes)";
}

}  // namespace

shell::Result<std::string> read_file_base64(const std::string& path) {
  UniqueFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return shell::fail(shell::os_error(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return shell::fail(shell::os_error(errno));
  // The size is a hint only: a file may change while read, or report 0 (procfs).
  const std::size_t expected = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) : 0;
  // Held at once: the Base64 text, then that text again in the JSON answer.
  if (auto fits = check_fits_in_memory(2.0 * static_cast<double>(shell::base64_length(expected))); !fits) {
    return std::move(fits).take_error();
  }

  std::string out;
  try {
    out.reserve(shell::base64_length(expected));
    prefer_huge_pages(out.data(), out.capacity());
    // Each piece is encoded into a small buffer that stays in cache and appended: the
    // large answer is written once.
    constexpr std::size_t kPiece = 3 << 16;  // a multiple of 3: no padding until the end
    std::vector<char> piece(kPiece);
    std::vector<char> encoded(shell::base64_length(kPiece));
    std::size_t held = 0;  // bytes in piece not yet encoded (fewer than 3 between reads)
    auto encode = [&](std::size_t bytes) {
      shell::base64_encode(std::string_view(piece.data(), bytes), encoded.data());
      out.append(encoded.data(), shell::base64_length(bytes));
    };
    for (;;) {
      const ssize_t n = ::read(file.fd, piece.data() + held, kPiece - held);
      if (n < 0) {
        if (errno == EINTR) continue;
        return shell::fail(shell::os_error(errno));
      }
      if (n == 0) break;
      held += static_cast<std::size_t>(n);
      const std::size_t whole = held - held % 3;
      encode(whole);
      std::memmove(piece.data(), piece.data() + whole, held - whole);
      held -= whole;
    }
    encode(held);
  } catch (const std::bad_alloc&) {
    return shell::fail(too_large(expected));
  } catch (const std::length_error&) {
    return shell::fail(too_large(expected));
  }
  return out;
}

}  // namespace lib
