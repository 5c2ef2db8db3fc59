/*
 * Estimates free memory as MemAvailable plus SwapFree from /proc/meminfo. A request passes when it
 * fits, or when the sum reads as zero or less.
 */
#include "src/lib/memory_check.h"

#include <fstream>
#include <string>

namespace lib {
namespace {

// MemAvailable + SwapFree from /proc/meminfo, in bytes; 0 when unknown.
double available_memory() {
  std::ifstream in("/proc/meminfo");
  double total = 0;
  std::string key, unit;
  double kib = 0;
  while (in >> key >> kib) {
    std::getline(in, unit);
    if (key == "MemAvailable:" || key == "SwapFree:") total += kib * 1024;
  }
  return total;
}

}  // namespace

bool fits_in_memory(double bytes) {
  const double available = available_memory();
  return available <= 0 || bytes <= available;
}

}  // namespace lib
