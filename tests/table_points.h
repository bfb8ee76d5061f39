#pragma once

#include <utility>
#include <vector>

#include "meter/calibration_table.h"

namespace meter {

using Points = std::vector<std::pair<double, double>>;

// The table's points in key order, for comparing with an expected list.
inline Points TablePoints(const CalibrationTable& table) {
  Points points;
  for (std::size_t i = 0; i < table.size(); ++i) points.emplace_back(table.keys()[i], table.values()[i]);
  return points;
}

// A table holding exactly these points.
inline CalibrationTable MakeTable(Points points) {
  CalibrationTable table;
  table.InsertOrReplace(std::move(points));
  return table;
}

}  // namespace meter
