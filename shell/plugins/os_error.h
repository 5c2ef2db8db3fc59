// The system's message for an error number followed by " (os error N)",
// e.g. "No such file or directory (os error 2)": the file-system plug-ins' failure text.
#pragma once

#include <string>

namespace shell::plugins {

std::string os_error(int error_number);

}  // namespace shell::plugins
