/*
 * Tests the per-frame meter step. UpdateMeter takes an input named by InputData, either a vehicle
 * quantity or a panel entry, maps it through the config's table, and writes the truncated result
 * into the OutputPanel slot while also filling the handles. The helpers it relies on,
 * ResolveInput, SelectInput, TruncateToPanelValue and RoundToFloat32, are tested on their own.
 * Each case starts from a fresh MeterState and from arrays filled with distinct values, so a read
 * or write in the wrong slot shows.
 */
#include "meter/meter_update.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "files/table_file.h"
#include "tests/case_file.h"
#include "tests/distinct_vehicle.h"

namespace meter {
namespace {

// Every result that does not fit an int32, and every non-finite one, is expected to come out as
// this value.
constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();

// The default table is a straight line through two far points of equal coordinates, so a test that
// passes no points sees its input come out unchanged apart from truncation.
MeterConfig MakeConfig(const std::string& inputData, int32_t outputPanel,
                       std::vector<std::pair<double, double>> points = {{-1e9, -1e9}, {1e9, 1e9}}) {
  MeterConfig config;
  config.inputData = inputData;
  config.outputPanel = outputPanel;
  config.table.InsertOrReplace(std::move(points));
  return config;
}

// Panel entry i starts at 1000 + i and sound entry i at 2000 + i; for example, PANEL12 reads 1012.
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

// The shared keyword cases (tests/cases/input_keywords.txt): one frame from
// a fresh state with the file's vehicle, arrays and table.
TEST(InputKeywordCasesTest, EachInputDataSelectsItsQuantity) {
  // The case file supplies named values (each vehicle quantity, the output slot and a table text)
  // and rows that pair an InputData text with its expected panel value.
  const CaseFile cases = ReadCaseFile("input_keywords.txt");
  ASSERT_FALSE(cases.rows.empty());
  const auto number = [&](const char* name) { return std::stod(cases.values.at(name)); };
  VehicleState vehicle{};
  vehicle.speed = static_cast<float>(number("speed"));
  vehicle.brakeCylinder = static_cast<float>(number("brake cylinder"));
  vehicle.mainReservoir = static_cast<float>(number("main reservoir"));
  vehicle.equalisingReservoir = static_cast<float>(number("equalising reservoir"));
  vehicle.brakePipe = static_cast<float>(number("brake pipe"));
  vehicle.current = static_cast<float>(number("current"));
  const auto slot = static_cast<std::size_t>(std::stoi(cases.values.at("slot")));
  for (const std::vector<std::string>& row : cases.rows) {
    MeterConfig config;
    config.inputData = row[0];
    config.outputPanel = static_cast<int32_t>(slot);
    // Each row merges the table text into a fresh config, so no row inherits points from an
    // earlier one.
    MergeTableText(TableText(cases.values.at("table")), config.table);
    Arrays arrays;
    MeterState state;
    Handles handles{};
    UpdateMeter(state, config, vehicle, arrays.panel.data(), arrays.sound.data(), handles);
    EXPECT_EQ(arrays.panel[slot], std::stoi(row[1])) << "InputData \"" << row[0] << "\"";
  }
}

// What no settings file can hold: a tab inside the text.
TEST(SelectInputTest, BlanksBeforeTheEntryNumber) {
  Arrays arrays;
  // A tab between PANEL and the number, with or without a plus sign, is passed over, so both texts
  // pick entry 12 and read 1012.
  for (const char* inputData : {"PANEL\t+12", "PANEL\t12"}) {
    MeterState state;
    SelectInput(state, ResolveInput(inputData), DistinctVehicle(), arrays.panel.data(), arrays.sound.data());
    EXPECT_EQ(state.inputValue, 1012) << "InputData \"" << inputData << "\"";
  }
}

TEST(ResolveInputTest, TextEndsAtItsFirstNul) {
  // Text after the first NUL is ignored: "AB" matches no keyword, and "PANEL1" followed by a NUL
  // and "2" reads entry 1, not 12.
  EXPECT_EQ(ResolveInput(std::string("AB\0SPEED", 8)).keyword, nullptr);
  EXPECT_EQ(ResolveInput(std::string("PANEL1\0"
                                     "2",
                                     8))
                .entry,
            1);
}

TEST(TruncateToPanelValueTest, TowardZeroAndLowestInt32OutsideTheRange) {
  // Truncation is toward zero. 2147483647.9 still fits because it truncates to 2147483647, and
  // -2147483648.9 truncates to the lowest value itself.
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
  // Above 2^24 (16777216) floats are 2 apart, so 16777217 is a tie that goes to the even neighbour
  // 16777216, and 16777219 is a tie that goes up to 16777220. Next to the largest float, whose ulp
  // is 2^104, an excess below 2^103 rounds back down. An excess of exactly 2^103 is a tie, and the
  // largest float's odd significand sends it to infinity.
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
  // NaN never compares equal, so it is checked with isnan instead of in the table.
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
  // The input is panel entry 7 and the output slot is 20. On the line through (0,0) and (100,50),
  // 40 maps to 20, and on the line through (0,0) and (10,-129), 1 maps to -12.9 and truncates to
  // -12. 16777217 yields 16777216 because the input is rounded to float32 before the curve, though
  // inputValue keeps 16777217. A result of 10 times 1e9 is beyond int32.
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

// "XYZ" matches no keyword, so no new input is taken and the curve through (0,5) and (10,105) is
// evaluated at the stored inputValue: 0 gives 5, and 4 gives 45.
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
  // Slots 0 and 255 are the edges that may be written. Every other value, including the int32
  // extremes, must leave all panel slots as filled, and no case writes the sound array.
  for (const int32_t outputPanel : {-1, 0, 255, 256, kLowest, 2147483647}) {
    Arrays arrays;
    const Arrays untouched;
    MeterState state;
    Handles handles{};
    UpdateMeter(state, MakeConfig("SPEED", outputPanel, {{0, 0}, {1, 1}}), DistinctVehicle(), arrays.panel.data(),
                arrays.sound.data(), handles);
    for (int i = 0; i < 256; ++i) {
      const auto index = static_cast<std::size_t>(i);
      // DistinctVehicle's speed is -30.5, yet the slot expects 30, so the speed enters as 30.5
      // without its sign and truncates to 30 on the line through (0,0) and (1,1).
      const int32_t expected = i == outputPanel ? 30 : untouched.panel[index];
      EXPECT_EQ(arrays.panel[index], expected) << "OutputPanel " << outputPanel << " slot " << i;
    }
    EXPECT_EQ(arrays.sound, untouched.sound) << "OutputPanel " << outputPanel;
  }
}

// Input and output share slot 9. The first frame reads 40 and writes 20, and the second reads that
// 20 and writes 10, which holds only if each frame reads before it writes.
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
  // In each develop mode, brakeNotch, powerNotch and reverserPosition are copied from the state
  // over the -7s, and constantSpeed comes back 0 whether the slot held 0x5A5A5A5A, 1 or 2.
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
    // A one-point table would give 0 and the vehicle's speed would give another value, so 37 can
    // come only from state.manualValue. Each of develop modes 1, 2 and -1 writes it and leaves
    // inputValue at 12.5, so no input is selected.
    MeterConfig config = MakeConfig("SPEED", 20, {{0, 77}});
    config.developMode = developMode;
    UpdateMeter(state, config, DistinctVehicle(), arrays.panel.data(), arrays.sound.data(), handles);
    EXPECT_EQ(arrays.panel[20], 37) << "develop " << developMode;
    EXPECT_EQ(state.inputValue, 12.5) << "develop " << developMode;
  }
}

}  // namespace
}  // namespace meter
