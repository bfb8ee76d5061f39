#include "meter/meter_update.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "tests/distinct_vehicle.h"

namespace meter {
namespace {

constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();

MeterConfig MakeConfig(const std::string& inputData, int32_t outputPanel,
                       std::vector<std::pair<double, double>> points = {{-1e9, -1e9}, {1e9, 1e9}}) {
  MeterConfig config;
  config.inputData = inputData;
  config.outputPanel = outputPanel;
  config.table.InsertOrReplace(std::move(points));
  return config;
}

struct Arrays {
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  Arrays() {
    for (int i = 0; i < 256; ++i) {
      panel[static_cast<std::size_t>(i)] = 1000 + i;
      sound[static_cast<std::size_t>(i)] = 2000 + i;
    }
  }
};

TEST(SelectInputTest, KeywordsAndTheirOrder) {
  struct Case {
    const char* inputData;
    double expected;
  };
  const Case cases[] = {
      {"SPEED", 30.5},  // absolute speed
      {"AM", -200},     // signed current
      {"AMABS", 200},   // absolute current, never the signed row
      {"BC", 3},
      {"xxBCxx", 3},  // keyword anywhere
      {"MR", 4},
      {"ER", 5},
      {"BP", 6},
      {"PANEL7", 1007},
      {"SOUND3", 2003},
      {"AMSPEED", 30.5},       // SPEED is tried first
      {"BCAM", -200},          // AM before BC
      {"BPBC", 3},             // BC before BP
      {"MRER", 5},             // ER before MR
      {"PANEL3BC", 3},         // every pressure before PANEL
      {"SOUNDPANEL9", 9.0e9},  // PANEL found first, "PANEL9" has no leading digit: keep
      {"PANEL12", 1012},
      {"PANEL 12", 1012},
      {"PANEL12x", 1012},
      {"PANEL\t+12", 1012},
      {"PANEL255", 1255},
      {"SOUND0", 2000},
      {"XXXXX7PANEL", 1007},  // number taken from offset 5 wherever the keyword stands
      {"speed", 9.0e9},       // case-sensitive: no keyword, keep
      {"XYZ", 9.0e9},
      {"", 9.0e9},
      {"PANEL", 9.0e9},
      {"PANELX5", 9.0e9},
      {"PANEL-1", 9.0e9},
      {"PANEL256", 9.0e9},
      {"SOUND2147483648", 9.0e9},
      {"PANEL-2147483649", 9.0e9},
      {"PANEL99999999999999999999", 9.0e9},
      {"PANEL+", 9.0e9},
  };
  Arrays arrays;
  for (const Case& c : cases) {
    MeterState state;
    state.inputValue = 9.0e9;  // "keep" leaves this in place
    SelectInput(state, ResolveInput(c.inputData), DistinctVehicle(), arrays.panel.data(), arrays.sound.data());
    EXPECT_EQ(state.inputValue, c.expected) << "InputData \"" << c.inputData << "\"";
  }
}

TEST(ResolveInputTest, TextEndsAtItsFirstNul) {
  EXPECT_EQ(ResolveInput(std::string("AB\0SPEED", 8)).keyword, nullptr);
  EXPECT_EQ(ResolveInput(std::string("PANEL1\0"
                                     "2",
                                     8))
                .entry,
            1);
}

TEST(TruncateToPanelValueTest, TowardZeroAndLowestInt32OutsideTheRange) {
  const std::pair<double, int32_t> cases[] = {
      {12.9, 12},
      {-12.9, -12},
      {-0.5, 0},
      {2147483647.9, 2147483647},
      {-2147483648.9, kLowest},
      {2147483648.0, kLowest},
      {-2147483649.0, kLowest},
      {1e10, kLowest},
      {-1e10, kLowest},
      {INFINITY, kLowest},
      {-INFINITY, kLowest},
      {std::nan(""), kLowest},
  };
  for (const auto& [x, expected] : cases) {
    EXPECT_EQ(TruncateToPanelValue(x), expected) << "x = " << x;
  }
}

TEST(RoundToFloat32Test, NearestWithTiesToEven) {
  const double kFloatMax = std::numeric_limits<float>::max();
  const std::pair<double, double> cases[] = {
      {16777217.0, 16777216.0},  // tie, to even
      {16777219.0, 16777220.0},  // tie, to even (upwards)
      {0.1, static_cast<double>(0.1f)},
      {-0.1, static_cast<double>(-0.1f)},
      {kFloatMax, kFloatMax},
      {kFloatMax + 0x1p102, kFloatMax},  // below half an ulp
      {kFloatMax + 0x1p103, INFINITY},   // tie, odd significand: away
      {-(kFloatMax + 0x1p104), -INFINITY},
      {1e300, INFINITY},
      {INFINITY, INFINITY},
  };
  for (const auto& [x, expected] : cases) EXPECT_EQ(RoundToFloat32(x), expected) << "x = " << x;
  EXPECT_TRUE(std::isnan(RoundToFloat32(std::nan(""))));
}

TEST(UpdateMeterTest, WritesTheTruncatedCurveValue) {
  struct Case {
    const char* name;
    std::string inputData;
    std::vector<std::pair<double, double>> points;
    int32_t panelEntry7;
    int32_t expected;
  };
  const Case cases[] = {
      {"PANEL7 through (0,0)-(100,50)", "PANEL7", {{0, 0}, {100, 50}}, 40, 20},
      {"negative result truncates toward zero", "PANEL7", {{0, 0}, {10, -129}}, 1, -12},
      {"one point gives 0", "PANEL7", {{0, 77}}, 40, 0},
      {"empty table gives 0", "PANEL7", {}, 40, 0},
      {"rounded to float32 before the curve", "PANEL7", {{0, 0}, {1, 1}}, 16777217, 16777216},
      {"result beyond int32 gives the lowest", "PANEL7", {{0, 0}, {1, 1000000000}}, 10, kLowest},
      {"negative beyond int32 too", "PANEL7", {{0, 0}, {1, -1000000000}}, 10, kLowest},
  };
  for (const Case& c : cases) {
    Arrays arrays;
    arrays.panel[7] = c.panelEntry7;
    MeterState state;
    Handles handles{};
    UpdateMeter(state, MakeConfig(c.inputData, 20, c.points), VehicleState{}, arrays.panel.data(), arrays.sound.data(),
                handles);
    EXPECT_EQ(arrays.panel[20], c.expected) << c.name;
    EXPECT_EQ(state.inputValue, c.panelEntry7) << c.name << ": inputValue keeps full precision";
  }
}

TEST(UpdateMeterTest, NoKeywordEvaluatesTheCurveAtTheLastInput) {
  Arrays arrays;
  MeterState state;
  Handles handles{};
  const MeterConfig config = MakeConfig("XYZ", 3, {{0, 5}, {10, 105}});
  UpdateMeter(state, config, VehicleState{}, arrays.panel.data(), arrays.sound.data(), handles);
  EXPECT_EQ(arrays.panel[3], 5) << "input 0.0 before any selection";
  state.inputValue = 4;
  UpdateMeter(state, config, VehicleState{}, arrays.panel.data(), arrays.sound.data(), handles);
  EXPECT_EQ(arrays.panel[3], 45) << "the last input value is reused";
}

TEST(UpdateMeterTest, OnlySlotsZeroTo255AreWritten) {
  for (const int32_t outputPanel : {-1, 0, 255, 256, kLowest, 2147483647}) {
    Arrays arrays;
    const Arrays untouched;
    MeterState state;
    Handles handles{};
    UpdateMeter(state, MakeConfig("SPEED", outputPanel, {{0, 0}, {1, 1}}), DistinctVehicle(), arrays.panel.data(),
                arrays.sound.data(), handles);
    for (int i = 0; i < 256; ++i) {
      const auto index = static_cast<std::size_t>(i);
      const int32_t expected = i == outputPanel ? 30 : untouched.panel[index];
      EXPECT_EQ(arrays.panel[index], expected) << "OutputPanel " << outputPanel << " slot " << i;
    }
    EXPECT_EQ(arrays.sound, untouched.sound) << "OutputPanel " << outputPanel;
  }
}

TEST(UpdateMeterTest, InputIsReadBeforeTheOutputIsWritten) {
  Arrays arrays;
  arrays.panel[9] = 40;
  MeterState state;
  Handles handles{};
  const MeterConfig config = MakeConfig("PANEL9", 9, {{0, 0}, {100, 50}});
  UpdateMeter(state, config, VehicleState{}, arrays.panel.data(), arrays.sound.data(), handles);
  EXPECT_EQ(arrays.panel[9], 20);
  UpdateMeter(state, config, VehicleState{}, arrays.panel.data(), arrays.sound.data(), handles);
  EXPECT_EQ(arrays.panel[9], 10) << "second frame reads the value the first one wrote";
}

// The result slot is often a caller's uninitialised temporary: whatever it
// held, the fourth field comes back as "continue".
TEST(UpdateMeterTest, HandlesAreCopiedAndTheFourthFieldSaysContinue) {
  Arrays arrays;
  MeterState state;
  state.brakeNotch = 5;
  state.powerNotch = 3;
  state.reverserPosition = -1;
  for (const int32_t developMode : {0, 1}) {
    for (const int32_t leftover : {0x5A5A5A5A, 1, 2}) {
      Handles handles{-7, -7, -7, leftover};
      MeterConfig config = MakeConfig("SPEED", 1);
      config.developMode = developMode;
      UpdateMeter(state, config, VehicleState{}, arrays.panel.data(), arrays.sound.data(), handles);
      EXPECT_EQ(handles.brakeNotch, 5) << developMode;
      EXPECT_EQ(handles.powerNotch, 3) << developMode;
      EXPECT_EQ(handles.reverserPosition, -1) << developMode;
      EXPECT_EQ(handles.constantSpeed, 0) << developMode << ", slot held " << leftover;
    }
  }
}

TEST(UpdateMeterTest, DeveloperModeWritesTheManualValueAndKeepsTheInput) {
  for (const int32_t developMode : {1, 2, -1}) {
    Arrays arrays;
    MeterState state;
    state.manualValue = 37;
    state.inputValue = 12.5;
    Handles handles{};
    MeterConfig config = MakeConfig("SPEED", 20, {{0, 77}});
    config.developMode = developMode;
    UpdateMeter(state, config, DistinctVehicle(), arrays.panel.data(), arrays.sound.data(), handles);
    EXPECT_EQ(arrays.panel[20], 37) << "develop " << developMode;
    EXPECT_EQ(state.inputValue, 12.5) << "develop " << developMode;
  }
}

}  // namespace
}  // namespace meter
