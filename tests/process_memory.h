#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace meter {

// Under AddressSanitizer every block has redzones and freed memory waits in
// a quarantine, and ThreadSanitizer shadows every byte: what the process
// holds is then the sanitizer's doing, and memory bounds are measured in the
// plain build only.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kMemoryIsMeasurable = false;
#else
inline constexpr bool kMemoryIsMeasurable = true;
#endif
#elif defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryIsMeasurable = false;
#else
inline constexpr bool kMemoryIsMeasurable = true;
#endif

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
