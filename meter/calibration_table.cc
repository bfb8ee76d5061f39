#include "meter/calibration_table.h"

#include <algorithm>
#include <iterator>

namespace meter {

void CalibrationTable::InsertOrReplace(double key, double value) {
  const auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  const auto index = static_cast<std::size_t>(it - keys_.begin());
  if (it != keys_.end() && !(key < *it)) {
    values_[index] = value;
    return;
  }
  keys_.insert(it, key);
  values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(index), value);
}

void CalibrationTable::InsertOrReplaceAll(std::vector<std::pair<double, double>> points) {
  if (points.empty()) return;
  const auto by_key = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Tables are usually written in ascending order; skip the sort then.
  if (!std::is_sorted(points.begin(), points.end(), by_key)) {
    std::stable_sort(points.begin(), points.end(), by_key);
  }
  // Collapse runs of equal keys: the first key's bits, the last value.
  std::size_t out = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (out > 0 && !(points[out - 1].first < points[i].first)) {
      points[out - 1].second = points[i].second;
    } else {
      points[out++] = points[i];
    }
  }
  points.resize(out);

  std::vector<double> keys;
  std::vector<double> values;
  keys.reserve(keys_.size() + points.size());
  values.reserve(keys_.size() + points.size());
  std::size_t old_index = 0;
  std::size_t new_index = 0;
  while (old_index < keys_.size() || new_index < points.size()) {
    if (new_index == points.size() ||
        (old_index < keys_.size() && keys_[old_index] < points[new_index].first)) {
      keys.push_back(keys_[old_index]);
      values.push_back(values_[old_index]);
      ++old_index;
    } else if (old_index == keys_.size() || points[new_index].first < keys_[old_index]) {
      keys.push_back(points[new_index].first);
      values.push_back(points[new_index].second);
      ++new_index;
    } else {
      keys.push_back(keys_[old_index]);  // an existing key keeps its bits
      values.push_back(points[new_index].second);
      ++old_index;
      ++new_index;
    }
  }
  keys.shrink_to_fit();
  values.shrink_to_fit();
  keys_ = std::move(keys);
  values_ = std::move(values);
}

}  // namespace meter
