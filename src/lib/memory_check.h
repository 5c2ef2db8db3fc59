// Whether a command may hold a given amount more in memory: a file too large for the
// memory available answers an error text instead of ending the process.
#pragma once

namespace lib {

// Whether `bytes` more fit in the memory and swap available (true when unknown).
bool fits_in_memory(double bytes);

}  // namespace lib
