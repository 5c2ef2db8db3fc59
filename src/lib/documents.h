// The document commands: what the page cannot do with a file on disk by itself.
// Plain functions over a path taken exactly as given (relative to the working directory
// when relative). File-system failures answer strerror + " (os error N)"; a path holding
// a NUL byte answers "Invalid argument (os error 22)", and the reading commands refuse
// anything but a regular file ("not a regular file") without waiting on it.
#pragma once

#include <chrono>
#include <string>

#include "shell/json/value.h"
#include "shell/result.h"
#include "src/lib/pdf_text_protocol.h"

namespace lib {

// {"size": bytes} of the entry at path (links followed), without opening it.
shell::Result<json::Value> get_file_metadata(const std::string& path);

// The whole file (links followed) in standard padded Base64 on one line.
shell::Result<std::string> read_file_base64(const std::string& path);

// The text of every page of the PDF at path, extracted in a separate process with a
// time and memory limit; the extractor's error text when it cannot read the document.
shell::Result<std::string> extract_pdf_text(const std::string& path);

// The extractor extract_pdf_text runs and its time limit. The application keeps the
// defaults (mirel-pdf-text beside its own executable, 30 s); a program that is not
// installed beside the helper (the command driver, the tests) names it here before
// its first extraction.
struct PdfTextHelper {
  std::string path;  // empty: beside the running executable
  std::chrono::milliseconds time_limit = pdf_text::kTimeLimit;
};
void use_pdf_text_helper(PdfTextHelper helper);

// Opens path with the desktop's default application (xdg-open), waiting a bounded time
// for the opener to end. A path nothing opens is not reported; only a path holding a
// NUL byte is refused.
shell::Result<void> reveal_path(const std::string& path);

}  // namespace lib
