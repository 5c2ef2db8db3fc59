// Whole-file reading and complete writes, failing with the system's text
// ("No such file or directory (os error 2)").
#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

// The file's bytes; error_number (when given) receives the failing errno.
Result<std::string> read_whole_file(const std::string& path, int* error_number = nullptr);

// Writes all of text to fd, retrying short and interrupted writes.
Result<void> write_all(int fd, std::string_view text);

}  // namespace shell
