// The file system's own failure text: the system's message for an error number
// followed by " (os error N)", e.g. "No such file or directory (os error 2)".
#pragma once

#include <string>

namespace shell {

std::string os_error(int error_number);

}  // namespace shell
