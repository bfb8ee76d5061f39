#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace meter {

// Ordered map from input value (key) to panel value, keys unique and
// ascending. Stored as two parallel sorted arrays rather than a node-based map:
// the per-frame lookup is a binary search over one contiguous array of keys.
//
// Keys compare with operator<, so 0.0 and -0.0 are the same key; as with an
// ordered map, the key stored first keeps its bit pattern and only the value
// is replaced.
class CalibrationTable {
 public:
  std::size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  const std::vector<double>& keys() const { return keys_; }
  const std::vector<double>& values() const { return values_; }

  // Inserts a new key or replaces the value of an existing one.
  void InsertOrReplace(double key, double value);

  // Applies many insert-or-replace operations at once, in the given order (a
  // later point for the same key wins). Equivalent to calling InsertOrReplace
  // for each point, but sorts once instead of shifting per point.
  void InsertOrReplaceAll(std::vector<std::pair<double, double>> points);

  // The table `base` with the points inserted or replaced, built in one pass
  // without copying `base` first.
  static CalibrationTable Merged(const CalibrationTable& base,
                                 std::vector<std::pair<double, double>> points);

  friend bool operator==(const CalibrationTable&, const CalibrationTable&) = default;

 private:
  std::vector<double> keys_;
  std::vector<double> values_;
};

}  // namespace meter
