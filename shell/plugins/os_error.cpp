/*
 * Builds the failure text from the system's message for an error number, using the pointer the GNU
 * strerror_r returns, since it may not fill the buffer.
 */
#include "shell/plugins/os_error.h"

#include <string.h>

namespace shell::plugins {

std::string os_error(int error_number) {
  char buffer[256];
  const char* message = strerror_r(error_number, buffer, sizeof buffer);  // GNU form
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace shell::plugins
