// Whether a command may hold a given amount more in memory: a file too large for the
// memory available answers an error text instead of ending the process.
#pragma once

#include "shell/result.h"

namespace lib {

// Fails with "file too large to hold in memory (N bytes needed)" when `bytes` exceeds
// the memory and swap available.
shell::Result<void> check_fits_in_memory(double bytes);

}  // namespace lib
