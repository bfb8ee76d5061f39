#pragma once

// Counts heap allocations and live heap bytes in the benchmark program, so
// that memory targets are measured, not assumed.

#include <cstddef>
#include <cstdint>

namespace bench {

struct HeapCounters {
  uint64_t allocations;
  int64_t liveBytes;
};

HeapCounters ReadHeapCounters();

}  // namespace bench
