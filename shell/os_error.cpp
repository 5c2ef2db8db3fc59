#include "shell/os_error.h"

#include <string.h>

namespace shell {

std::string os_error(int error_number) {
  char buffer[256];
  // GNU strerror_r: answers a pointer to the message, in buffer or static.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace shell
