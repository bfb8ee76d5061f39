#include "meter/curve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "files/table_file.h"
#include "meter/meter_update.h"
#include "tests/case_file.h"
#include "tests/table_points.h"

namespace meter {
namespace {

// The shared curve cases (tests/cases/curves.txt), through one frame of the
// meter with the input on the traction current.
TEST(CurveCasesTest, PanelValueForEachInput) {
  const CaseFile cases = ReadCaseFile("curves.txt");
  ASSERT_FALSE(cases.rows.empty());
  for (const std::vector<std::string>& row : cases.rows) {
    MeterConfig config;
    config.inputData = "AM";
    config.outputPanel = 0;
    MergeTableText(TableText(row[0]), config.table);
    for (std::size_t i = 1; i < row.size(); ++i) {
      const auto [input, expected] = NumberPair(row[i]);
      MeterState state;
      VehicleState vehicle{};
      vehicle.current = static_cast<float>(input);
      std::array<int32_t, 256> panel{};
      std::array<int32_t, 256> sound{};
      Handles handles{};
      UpdateMeter(state, config, vehicle, panel.data(), sound.data(), handles);
      EXPECT_EQ(panel[0], static_cast<int32_t>(expected)) << "input " << row[i] << " with the table " << row[0];
    }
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
