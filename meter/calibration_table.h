#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace meter {

// Ordered map from input value (key) to panel value, keys unique and
// ascending. Stored as two parallel sorted arrays rather than a node-based
// map: the per-frame lookup is a binary search over one contiguous array of
// keys.
//
// Keys compare with operator<, so 0.0 and -0.0 are the same key; as with an
// ordered map, the key stored first keeps its bit pattern and only the value
// is replaced. Keys are never NaN.
class CalibrationTable {
 public:
  std::size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  const std::vector<double>& keys() const { return keys_; }
  const std::vector<double>& values() const { return values_; }

  // Inserts each point's key, or replaces the value of a key already there,
  // in the order given (a later point for the same key wins). Sorts the new
  // points once and merges them in one pass, instead of shifting per point.
  void InsertOrReplace(std::vector<std::pair<double, double>> points);

  friend bool operator==(const CalibrationTable&, const CalibrationTable&) = default;

 private:
  std::vector<double> keys_;
  std::vector<double> values_;
};

}  // namespace meter
