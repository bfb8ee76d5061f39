/*
 * Replaces the global operator new and delete so every heap block goes through malloc and is
 * counted: the number of allocations, the live bytes by malloc_usable_size, and the most live
 * bytes seen. ReadHeapCounters takes a relaxed snapshot of the three atomics. ResetHeapPeak
 * restarts the peak from the bytes live at that moment.
 */
#include "bench/alloc_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> gAllocations{0};
std::atomic<int64_t> gLiveBytes{0};
std::atomic<int64_t> gPeakBytes{0};

void* Allocate(std::size_t size) {
  // A zero-byte request still gets a distinct non-null block.
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // fetch_add returns the total before the add, so the block's usable size is added once more to
  // give the total after it; Release subtracts the same usable size.
  const int64_t live =
      gLiveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(memory)), std::memory_order_relaxed) +
      static_cast<int64_t>(malloc_usable_size(memory));
  int64_t peak = gPeakBytes.load(std::memory_order_relaxed);
  // The peak only rises: a failed exchange reloads peak, and the loop stops once a larger value
  // from another thread is already stored.
  while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return memory;
}

void Release(void* memory) {
  if (memory == nullptr) return;
  gLiveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(memory)), std::memory_order_relaxed);
  std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { Release(memory); }
void operator delete[](void* memory) noexcept { Release(memory); }
void operator delete(void* memory, std::size_t) noexcept { Release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { Release(memory); }

namespace bench {

HeapCounters ReadHeapCounters() {
  return {gAllocations.load(std::memory_order_relaxed), gLiveBytes.load(std::memory_order_relaxed),
          gPeakBytes.load(std::memory_order_relaxed)};
}

void ResetHeapPeak() { gPeakBytes.store(gLiveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed); }

}  // namespace bench
