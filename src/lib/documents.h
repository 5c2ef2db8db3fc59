// The document commands: what the page cannot do with a file on disk by itself.
// Plain functions over a path taken exactly as given (relative to the working directory
// when relative). File-system failures answer strerror + " (os error N)".
#pragma once

#include <string>

#include "shell/json/value.h"
#include "shell/result.h"

namespace lib {

// {"size": bytes} of the entry at path (links followed), without opening it.
shell::Result<json::Value> get_file_metadata(const std::string& path);

// The whole file (links followed) in standard padded Base64 on one line.
shell::Result<std::string> read_file_base64(const std::string& path);

// The text of every page of the PDF at path, extracted in a separate process with a
// time and memory limit; the extractor's error text when it cannot read the document.
shell::Result<std::string> extract_pdf_text(const std::string& path);

// Opens path with the desktop's default application (xdg-open), waiting a bounded time
// for the opener to end. Never fails: a path nothing opens is not reported.
void reveal_path(const std::string& path);

}  // namespace lib
