// mirel-pdf-text: reads a PDF from standard input and writes its text to standard
// output, or an error text with the refusal status. The text is what poppler's text
// engine finds on the whole of every page (its media box, as pdftotext reads it, not
// only the part inside the crop box), as UTF-8, each page ended by a form feed.
// Runs under its own memory limit; the caller enforces the time. Standard error carries
// only what this machine lacks for the text (a missing language pack).
#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string.h>

#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>

#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "src/lib/pdf_text_protocol.h"
namespace {

using namespace lib::pdf_text;

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Writes the answer and ends without running destructors of the document's library.
[[noreturn]] void answer(std::string_view bytes, int status) {
  write_all(1, bytes);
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

// The caller's standard error, kept for our own notes; what the library writes to
// standard error itself goes nowhere.
int notes_fd = -1;
void keep_standard_error_for_notes() {
  notes_fd = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) {
    ::dup2(null, 2);
    ::close(null);
  }
}

// poppler's messages are about the document and stay unsaid, all but one: a missing
// language pack is this machine's lack (the CJK mapping data of poppler-data), which
// leaves the text of a standard Chinese or Japanese font empty. That one is a note, once
// per collection.
void tell_missing_language_pack(ErrorCategory, Goffset, const char* message) {
  static std::set<std::string> told;
  const std::string_view text(message);
  if (notes_fd < 0 || !text.starts_with("Missing language pack") || !told.insert(std::string(text)).second) return;
  write_all(notes_fd, "mirel-pdf-text: " + std::string(text) + "\n");
}

void append_text(void* text, const char* bytes, int length) {
  static_cast<std::string*>(text)->append(bytes, static_cast<std::size_t>(length));
}

}  // namespace

int main() {
  set_limits();
  keep_standard_error_for_notes();
  setErrorCallback(tell_missing_language_pack);
  try {
    globalParams = std::make_unique<GlobalParams>();
    std::string data = read_input();
    // The document reads from data, which outlives it.
    auto* stream = new MemStream(data.data(), 0, static_cast<Goffset>(data.size()), Object(objNull));
    const std::optional<GooString> no_password(GooString(""));
    PDFDoc document(stream, no_password, no_password);
    if (!document.isOk()) {
      refuse(document.getErrorCode() == errEncrypted ? "failed to load PDF document: password required"
                                                     : "failed to load PDF document");
    }
    std::string text;
    TextOutputDev output(append_text, &text, false, 0, false);
    if (!output.isOk()) refuse("failed to read PDF document");
    if (const int pages = document.getNumPages(); pages > 0) {
      document.displayPages(&output, 1, pages, 72, 72, 0, /*useMediaBox=*/true, /*crop=*/false, /*printing=*/false);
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
