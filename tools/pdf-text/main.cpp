// mirel-pdf-text: reads a PDF from standard input and writes its text, every page's
// text as UTF-8 with pages joined by "\n", to standard output; or an error text with
// the refusal status. Runs under its own memory limit; the caller enforces the time.
#include <errno.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string.h>

#include <climits>
#include <memory>
#include <new>
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <string>
#include <string_view>

#include "src/lib/pdf_text_protocol.h"

namespace {

using namespace lib::pdf_text;

void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(1, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes the answer and ends without running destructors of the document's library.
[[noreturn]] void answer(std::string_view bytes, int status) {
  write_all(bytes);
  ::_exit(status);
}

[[noreturn]] void refuse(std::string_view why) { answer(why, kExitRefused); }

void set_limits() {
  const rlimit memory{kMemoryLimit, kMemoryLimit};
  ::setrlimit(RLIMIT_AS, &memory);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
}

std::string read_input() {
  std::string data;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(0, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      refuse(std::string("cannot read the document: ") + strerror(errno));
    }
    if (n == 0) return data;
    data.append(chunk, static_cast<std::size_t>(n));
  }
}

void ignore_library_message(const std::string&, void*) {}

}  // namespace

int main() {
  set_limits();
  poppler::set_debug_error_function(ignore_library_message, nullptr);
  try {
    const std::string data = read_input();
    if (data.size() > static_cast<std::size_t>(INT_MAX)) refuse("PDF document too large");
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size()), "", ""));
    if (!document) refuse("failed to load PDF document");
    if (document->is_locked()) refuse("failed to load PDF document: password required");
    std::string text;
    const int pages = document->pages();
    for (int i = 0; i < pages; ++i) {
      if (i > 0) text += '\n';
      std::unique_ptr<poppler::page> page(document->create_page(i));
      if (!page) continue;
      const poppler::byte_array utf8 = page->text().to_utf8();
      text.append(utf8.data(), utf8.size());
    }
    answer(text, kExitText);
  } catch (const std::bad_alloc&) {
    refuse("failed to read PDF document: out of memory");
  } catch (const std::exception& e) {
    refuse(std::string("failed to read PDF document: ") + e.what());
  } catch (...) {
    refuse("failed to read PDF document");
  }
}
