#include "meter/curve.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace meter {

double EvaluateCurve(const CalibrationTable& table, double x) {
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
    // keys[0] <= x < keys[count - 1], so the first greater key is at 1..count-1.
    upper = static_cast<std::size_t>(std::upper_bound(keys.begin(), keys.end(), x) - keys.begin());
  }
  const std::size_t lower = upper - 1;
  // The order of operations is part of the contract: truncated panel values
  // depend on the exact rounding of each step.
  return ((values[lower] - values[upper]) * (x - keys[upper])) / (keys[lower] - keys[upper]) +
         values[upper];
}

}  // namespace meter
