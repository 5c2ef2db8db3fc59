// read_file_base64: the file is read in pieces and encoded as it comes, so only the
// Base64 text is held whole.
#include "src/lib/documents.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "shell/base64.h"
#include "shell/file_io.h"
#include "src/lib/memory_check.h"
#include "shell/os_error.h"
#include "shell/unique_fd.h"

namespace lib {

namespace {

// Readies a large fresh buffer for writing: backed by huge pages where the kernel allows,
// and mapped in one call rather than one page fault at a time.
void prefault(char* data, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(data), end = begin + size;
  auto madvise_within = [&](std::uintptr_t unit, int advice) {
    const std::uintptr_t first = (begin + unit - 1) & ~(unit - 1), last = end & ~(unit - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, advice);
  };
  madvise_within(std::uintptr_t{2} << 20, MADV_HUGEPAGE);
  madvise_within(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)), MADV_POPULATE_WRITE);  // Linux 5.14+; a hint
}

std::string too_large(std::size_t bytes) {
  return "file too large to hold in memory (" + std::to_string(bytes) + " bytes)";
}

}  // namespace

shell::Result<std::string> read_file_base64(const std::string& path) {
  auto opened = shell::open_regular_file(path);
  if (!opened) return std::move(opened).take_error();
  shell::UniqueFd file{*opened};
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return shell::fail(shell::os_error(errno));
  // The size is a hint only: a file may change while read, or report 0 (procfs).
  const std::size_t expected = static_cast<std::size_t>(info.st_size);
  // Held at once: the Base64 text, then that text again in the JSON answer.
  if (!fits_in_memory(2.0 * static_cast<double>(shell::base64_length(expected)))) {
    return shell::fail(too_large(expected));
  }

  std::string out;
  try {
    out.reserve(shell::base64_length(expected));
    prefault(out.data(), out.capacity());
    // The answer grows by one piece at a time, encoded over the zeros the growth wrote
    // while they are still in cache: the large answer goes to memory once.
    constexpr std::size_t kPiece = 3 << 16;  // a multiple of 3: no padding until the end
    std::vector<char> piece(kPiece);
    std::size_t held = 0;  // bytes in piece not yet encoded (fewer than 3 between reads)
    auto encode = [&](std::size_t bytes) {
      const std::size_t at = out.size();
      out.resize(at + shell::base64_length(bytes));
      shell::base64_encode(std::string_view(piece.data(), bytes), out.data() + at);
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
