#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace bench {

// n points with strictly ascending keys (random gaps) and random values.
inline std::vector<std::pair<double, double>> MakePoints(std::size_t n, uint32_t seed = 1) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> gap(0.5, 1.5);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  std::vector<std::pair<double, double>> points;
  points.reserve(n);
  double key = 0;
  for (std::size_t i = 0; i < n; ++i) {
    key += gap(random);
    points.emplace_back(key, value(random));
  }
  return points;
}

// Random inputs spanning the keys and a little beyond, already at float32
// precision (as the meter hands them to the curve).
inline std::vector<double> MakeInputs(const std::vector<std::pair<double, double>>& points, std::size_t count,
                                      uint32_t seed = 2) {
  std::mt19937_64 random(seed);
  const double low = points.front().first;
  const double high = points.back().first;
  const double margin = (high - low) * 0.05 + 1;
  std::uniform_real_distribution<double> x(low - margin, high + margin);
  std::vector<double> inputs(count);
  for (double& input : inputs) input = static_cast<double>(static_cast<float>(x(random)));
  return inputs;
}

}  // namespace bench
