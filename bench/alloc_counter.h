#pragma once

// Counts heap allocations and live heap bytes in the benchmark program, so
// that memory targets are measured, not assumed.

#include <cstddef>
#include <cstdint>

namespace bench {

struct HeapCounters {
  uint64_t allocations;
  int64_t liveBytes;
  int64_t peakBytes;  // the most live bytes since the last ResetHeapPeak
};

HeapCounters ReadHeapCounters();

// Starts a new peak at the bytes live now.
void ResetHeapPeak();

}  // namespace bench
