// Whole-file reading and complete writes, failing with the system's text
// ("No such file or directory (os error 2)").
#pragma once

#include <string>
#include <string_view>

#include "shell/result.h"

namespace shell {

// A path holding a NUL byte names no file (the system would take it cut short at the
// NUL): refused with the system's text for an invalid argument.
Result<void> check_path(std::string_view path);

// Opens a file for reading, links followed, without waiting on a FIFO or a device:
// a folder answers "Is a directory (os error 21)", any other kind "not a regular file".
// error_number (when given) receives the failing errno (0 for "not a regular file").
Result<int> open_regular_file(const std::string& path, int* error_number = nullptr);

// The file's bytes (a regular file only, as open_regular_file); error_number (when given)
// receives the failing errno.
Result<std::string> read_whole_file(const std::string& path, int* error_number = nullptr);

// Writes all of text to fd, retrying short and interrupted writes.
Result<void> write_all(int fd, std::string_view text);

}  // namespace shell
