#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace meter {

// A peak of this process so far, in bytes, from /proc/self/status (Linux):
// "VmHWM" for resident memory, "VmPeak" for address space, which is what a
// 32-bit host runs short of.
inline std::size_t ProcessPeakBytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

}  // namespace meter
