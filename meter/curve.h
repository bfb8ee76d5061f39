#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "meter/calibration_table.h"

namespace meter {

// Piecewise-linear curve through the table's points, continued along the
// first and last segments beyond the ends. The table must hold at least two
// points. A NaN input gives NaN. Allocates nothing.
// Defined here so that the per-frame update inlines it.
inline double EvaluateCurve(const CalibrationTable& table, double x) {
  const std::vector<double>& keys = table.keys();
  const std::vector<double>& values = table.values();
  const std::size_t count = keys.size();
  std::size_t upper = 0;
  if (keys[0] > x) {
    upper = 1;
  } else if (x >= keys[count - 1]) {
    upper = count - 1;
  } else if (std::isnan(x)) {
    // NaN lies in no segment; no point is read for it.
    return std::numeric_limits<double>::quiet_NaN();
  } else {
    // keys[0] <= x < keys[count - 1]: find the first greater key without
    // branches on the data (random inputs would mispredict every step).
    // Invariant: keys[lower] <= x, and the first greater key lies in
    // (lower, lower + length].
    const double* data = keys.data();
    std::size_t lower = 0;
    std::size_t length = count - 1;
    while (length > 1) {
      const std::size_t half = length / 2;
      // Both possible next probes, fetched early: in a large table each probe
      // is a cache miss, and this lets them overlap.
      __builtin_prefetch(data + lower + half / 2);
      __builtin_prefetch(data + lower + half + half / 2);
      lower = data[lower + half] <= x ? lower + half : lower;
      length -= half;
    }
    upper = lower + 1;
  }
  const std::size_t lower = upper - 1;
  // The order of operations is part of the contract: truncated panel values
  // depend on the exact rounding of each step.
  return ((values[lower] - values[upper]) * (x - keys[upper])) / (keys[lower] - keys[upper]) + values[upper];
}

}  // namespace meter
