#include "meter/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/table_points.h"

namespace meter {
namespace {

struct CurveCase {
  const char* name;
  std::vector<std::pair<double, double>> points;
  double x;
  double expected;
};

TEST(EvaluateCurveTest, SegmentsAndContinuations) {
  const std::vector<std::pair<double, double>> three = {{0, 0}, {10, 100}, {20, 150}};
  const CurveCase cases[] = {
      {"inside first segment", three, 5, 50},
      {"at an inner point uses the segment above", three, 10, 100},
      {"inside second segment", three, 15, 125},
      {"at the last point", three, 20, 150},
      {"beyond the last point", three, 25, 175},
      {"before the first point", three, -5, -50},
      {"at the first point", three, 0, 0},
      {"two points, far right", {{0, 0}, {100, 50}}, 200, 100},
      {"two points, left", {{0, 0}, {100, 50}}, -20, -10},
      {"falling curve inside", {{0, 200}, {50, 0}}, 25, 100},
      {"falling curve beyond", {{0, 200}, {50, 0}}, 60, -40},
      {"fall, rise and fall", {{0, 0}, {10, 100}, {20, 50}, {30, 80}}, 25, 65},
      {"infinite input follows the last segment", three, INFINITY, INFINITY},
      {"negative infinite input follows the first segment", three, -INFINITY, -INFINITY},
  };
  for (const CurveCase& c : cases) {
    EXPECT_EQ(EvaluateCurve(MakeTable(c.points), c.x), c.expected) << c.name;
  }
}

TEST(EvaluateCurveTest, NotANumberGivesNotANumber) {
  for (const auto& points :
       std::vector<std::vector<std::pair<double, double>>>{{{0, 0}, {1, 1}}, {{-5, 3}, {0, 0}, {10, 100}, {20, 150}}}) {
    EXPECT_TRUE(std::isnan(EvaluateCurve(MakeTable(points), std::nan("")))) << points.size();
  }
}

TEST(EvaluateCurveTest, FormulaIsEvaluatedInTheFixedOrder) {
  // Lower (0, 7), upper (0.3, 1) at x = 0.25: the fixed order
  // ((lv - uv) * (x - uk)) / (lk - uk) + uv gives 1.9999999999999998, while
  // the textbook lv + (x - lk) * (uv - lv) / (uk - lk) gives exactly 2. The
  // instrument shows the truncation, so the difference is visible.
  const CalibrationTable table = MakeTable({{0, 7}, {0.3, 1}});
  EXPECT_EQ(EvaluateCurve(table, 0.25), 1.9999999999999998);
}

}  // namespace
}  // namespace meter
