#include "meter/calibration_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace meter {
namespace {

// An unsigned key whose order is the order of the doubles, with -0.0 and 0.0
// mapped alike so that they stay the same key. Keys are never NaN.
uint64_t OrderedBits(double key) {
  if (key == 0.0) key = 0.0;
  uint64_t bits = 0;
  std::memcpy(&bits, &key, sizeof bits);
  return (bits & (uint64_t{1} << 63)) != 0 ? ~bits : bits | (uint64_t{1} << 63);
}

// Stable least-significant-digit radix sort by key: linear in the number of
// points, where a comparison sort of millions of shuffled points dominates a
// table load.
void SortByKey(std::vector<std::pair<double, double>>& points) {
  constexpr int kDigitBits = 11;
  constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
  constexpr int kPasses = (64 + kDigitBits - 1) / kDigitBits;
  std::vector<uint64_t> bits(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) bits[i] = OrderedBits(points[i].first);
  std::vector<std::pair<double, double>> scratchPoints(points.size());
  std::vector<uint64_t> scratchBits(points.size());
  std::vector<std::size_t> counts(kBuckets);
  for (int pass = 0; pass < kPasses; ++pass) {
    const int shift = pass * kDigitBits;
    std::fill(counts.begin(), counts.end(), 0);
    for (const uint64_t key : bits) ++counts[(key >> shift) & (kBuckets - 1)];
    // A digit that is the same for every point moves nothing.
    if (counts[(bits[0] >> shift) & (kBuckets - 1)] == bits.size()) continue;
    std::size_t offset = 0;
    for (std::size_t& count : counts) {
      const std::size_t here = count;
      count = offset;
      offset += here;
    }
    for (std::size_t i = 0; i < bits.size(); ++i) {
      const std::size_t to = counts[(bits[i] >> shift) & (kBuckets - 1)]++;
      scratchBits[to] = bits[i];
      scratchPoints[to] = points[i];
    }
    bits.swap(scratchBits);
    points.swap(scratchPoints);
  }
}

}  // namespace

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
  *this = Merged(*this, std::move(points));
}

CalibrationTable CalibrationTable::Merged(const CalibrationTable& base,
                                          std::vector<std::pair<double, double>> points) {
  if (points.empty()) return base;
  const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
  // Tables are usually written in ascending order; skip the sort then.
  if (!std::is_sorted(points.begin(), points.end(), byKey)) {
    SortByKey(points);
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
  keys.reserve(base.keys_.size() + points.size());
  values.reserve(base.keys_.size() + points.size());
  std::size_t oldIndex = 0;
  std::size_t newIndex = 0;
  while (oldIndex < base.keys_.size() || newIndex < points.size()) {
    if (newIndex == points.size() ||
        (oldIndex < base.keys_.size() && base.keys_[oldIndex] < points[newIndex].first)) {
      keys.push_back(base.keys_[oldIndex]);
      values.push_back(base.values_[oldIndex]);
      ++oldIndex;
    } else if (oldIndex == base.keys_.size() || points[newIndex].first < base.keys_[oldIndex]) {
      keys.push_back(points[newIndex].first);
      values.push_back(points[newIndex].second);
      ++newIndex;
    } else {
      keys.push_back(base.keys_[oldIndex]);  // an existing key keeps its bits
      values.push_back(points[newIndex].second);
      ++oldIndex;
      ++newIndex;
    }
  }
  keys.shrink_to_fit();
  values.shrink_to_fit();
  CalibrationTable merged;
  merged.keys_ = std::move(keys);
  merged.values_ = std::move(values);
  return merged;
}

}  // namespace meter
