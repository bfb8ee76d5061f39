#pragma once

#include "meter/calibration_table.h"

namespace meter {

// Piecewise-linear curve through the table's points, continued along the
// first and last segments beyond the ends. The table must hold at least two
// points. A NaN input gives NaN. Allocates nothing.
double EvaluateCurve(const CalibrationTable& table, double x);

}  // namespace meter
