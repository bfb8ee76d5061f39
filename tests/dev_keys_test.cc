/*
 * Tests the developer keys: HandleDevKey is applied to a fresh MeterState under a config that sets
 * only developMode. The cases cover sequences of step keys, wrap-around at the int32 bounds, keys
 * that do nothing, mode 0 ignoring every key, key 0 returning the value as decimal text, and
 * ResetManualValue leaving every field but manualValue alone.
 */
#include "meter/dev_keys.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace meter {
namespace {

// The int32 bounds serve as start values, to show that a step past them wraps around instead of
// stopping.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

MeterConfig DevelopConfig(int32_t developMode) {
  MeterConfig config;
  config.developMode = developMode;
  return config;
}

TEST(HandleDevKeyTest, KeySequencesAndWrapAround) {
  struct Case {
    const char* name;
    int32_t start;
    std::vector<int32_t> keys;
    int32_t expected;
  };
  // The steps follow from these cases: key 8 adds 1, 7 takes 1, 14 adds 1000 and 13 takes 1000,
  // and the pairs 8, 10, 12, 14 and 7, 9, 11, 13 move by 1111 in all. So 8, 8, 12 from 0 gives
  // 102, and then 13 gives -898. Wrapping: kMax - 10 plus 1000 passes kMax by 990 and lands on
  // kMin + 989.
  const Case cases[] = {
      {"8, 8, 12", 0, {8, 8, 12}, 102},
      {"8, 8, 12, 13", 0, {8, 8, 12, 13}, -898},
      {"every step", 0, {7, 8, 9, 10, 11, 12, 13, 14}, 0},
      {"downward steps", 0, {7, 9, 11, 13}, -1111},
      {"upward steps", 0, {8, 10, 12, 14}, 1111},
      {"keys that do nothing", 5, {1, 2, 3, 4, 5, 6, 15, -1, 100, kMin, kMax}, 5},
      {"+1 wraps at the top", kMax, {8}, kMin},
      {"-1 wraps at the bottom", kMin, {7}, kMax},
      {"+1000 wraps", kMax - 10, {14}, kMin + 989},
      {"-1000 wraps", kMin + 10, {13}, kMax - 989},
  };
  for (const Case& c : cases) {
    MeterState state;
    state.manualValue = c.start;
    for (const int32_t key : c.keys) {
      // With developMode 1 a step key returns no text and only moves manualValue.
      EXPECT_EQ(HandleDevKey(state, DevelopConfig(1), key), std::nullopt) << c.name << ": key " << key;
    }
    EXPECT_EQ(state.manualValue, c.expected) << c.name;
  }
}

TEST(HandleDevKeyTest, DeveloperModeOffIgnoresEveryKey) {
  // Keys -1 through 16 in mode 0: none returns text, and none moves the value from 41.
  for (int32_t key = -1; key <= 16; ++key) {
    MeterState state;
    state.manualValue = 41;
    EXPECT_EQ(HandleDevKey(state, DevelopConfig(0), key), std::nullopt) << "key " << key;
    EXPECT_EQ(state.manualValue, 41) << "key " << key;
  }
}

TEST(HandleDevKeyTest, KeyZeroCopiesTheDecimalText) {
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"}, {-15, "-15"}, {1200, "1200"}, {-898, "-898"}, {kMax, "2147483647"}, {kMin, "-2147483648"},
  };
  for (const auto& [value, text] : cases) {
    MeterState state;
    state.manualValue = value;
    // Key 0 gives the value in decimal, the int32 extremes included, and does not change it.
    EXPECT_EQ(HandleDevKey(state, DevelopConfig(3), 0), text);
    EXPECT_EQ(state.manualValue, value) << "copying leaves the value alone";
  }
}

// Only manualValue returns to 0; inputValue and brakeNotch keep what was set.
TEST(ResetManualValueTest, ResetsOnlyTheManualValue) {
  MeterState state;
  state.manualValue = -898;
  state.inputValue = 3.5;
  state.brakeNotch = 2;
  ResetManualValue(state);
  EXPECT_EQ(state.manualValue, 0);
  EXPECT_EQ(state.inputValue, 3.5);
  EXPECT_EQ(state.brakeNotch, 2);
}

}  // namespace
}  // namespace meter
