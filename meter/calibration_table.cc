#include "meter/calibration_table.h"

#include <algorithm>

namespace meter {

void CalibrationTable::InsertOrReplace(std::vector<std::pair<double, double>> points) {
  if (points.empty()) return;
  // Stable, so that points of one key stay in the order given. Tables are
  // mostly written in ascending order, and then need no sorting at all.
  const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (!std::is_sorted(points.begin(), points.end(), byKey)) {
    std::stable_sort(points.begin(), points.end(), byKey);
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

  // The merged size first, so that the new arrays are allocated once at
  // their final size.
  std::size_t shared = 0;
  for (std::size_t oldIndex = 0, newIndex = 0; oldIndex < keys_.size() && newIndex < points.size();) {
    if (keys_[oldIndex] < points[newIndex].first) {
      ++oldIndex;
    } else if (points[newIndex].first < keys_[oldIndex]) {
      ++newIndex;
    } else {
      ++shared;
      ++oldIndex;
      ++newIndex;
    }
  }
  std::vector<double> keys;
  std::vector<double> values;
  keys.reserve(keys_.size() + points.size() - shared);
  values.reserve(keys_.size() + points.size() - shared);
  std::size_t oldIndex = 0;
  std::size_t newIndex = 0;
  while (oldIndex < keys_.size() || newIndex < points.size()) {
    if (newIndex == points.size() || (oldIndex < keys_.size() && keys_[oldIndex] < points[newIndex].first)) {
      keys.push_back(keys_[oldIndex]);
      values.push_back(values_[oldIndex]);
      ++oldIndex;
    } else if (oldIndex == keys_.size() || points[newIndex].first < keys_[oldIndex]) {
      keys.push_back(points[newIndex].first);
      values.push_back(points[newIndex].second);
      ++newIndex;
    } else {
      keys.push_back(keys_[oldIndex]);  // an existing key keeps its bits
      values.push_back(points[newIndex].second);
      ++oldIndex;
      ++newIndex;
    }
  }
  keys_ = std::move(keys);
  values_ = std::move(values);
}

}  // namespace meter
