/*
 * Tests CalibrationTable against a std::map with insert-or-replace, across single inserts, random
 * bulk batches and the negative-zero key. ExpectSameAsMap walks the map in ascending order
 * alongside the table's keys() and values() arrays.
 */
#include "meter/calibration_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace meter {
namespace {

// The table must behave exactly like an ordered map with insert-or-replace.
void ExpectSameAsMap(const CalibrationTable& table, const std::map<double, double>& reference, const char* context) {
  // ASSERT ends the comparison on a size mismatch, so keys()[i] below never reads past the table.
  ASSERT_EQ(table.size(), reference.size()) << context;
  std::size_t i = 0;
  for (const auto& [key, value] : reference) {
    EXPECT_EQ(table.keys()[i], key) << context << " index " << i;
    EXPECT_EQ(table.values()[i], value) << context << " index " << i;
    ++i;
  }
}

TEST(CalibrationTableTest, InsertOrReplaceKeepsKeysUniqueAndAscending) {
  CalibrationTable table;
  table.InsertOrReplace({{20, 1}});
  table.InsertOrReplace({{0, 5}});
  table.InsertOrReplace({{10, 7}});
  table.InsertOrReplace({{20, 2}});
  ExpectSameAsMap(table, {{0, 5}, {10, 7}, {20, 2}}, "single inserts");
}

TEST(CalibrationTableTest, BulkInsertMatchesMapSemantics) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> key(-50, 50);
  std::uniform_real_distribution<double> value(-1e6, 1e6);
  CalibrationTable table;
  std::map<double, double> reference;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::pair<double, double>> points;
    // Rounds 0, 4, 8 and so on insert an empty batch; round 3 inserts 22 points, whose keys drawn
    // from -50..50 often repeat.
    const int count = round % 4 == 0 ? 0 : 1 + round * 7;
    for (int i = 0; i < count; ++i) points.emplace_back(key(random), value(random));
    // A repeated key within one batch must end with its last value, as the map's assignment does,
    // whether the batch is sorted or not.
    if (round % 3 == 0) std::sort(points.begin(), points.end());
    for (const auto& [k, v] : points) reference[k] = v;
    table.InsertOrReplace(points);
    ExpectSameAsMap(table, reference, ("round " + std::to_string(round)).c_str());
  }
}

TEST(CalibrationTableTest, NegativeZeroIsTheSameKeyAsZeroAndKeepsTheFirstBits) {
  CalibrationTable single;
  single.InsertOrReplace({{-0.0, 1}});
  single.InsertOrReplace({{0.0, 2}});
  CalibrationTable bulk;
  bulk.InsertOrReplace({{-0.0, 1}, {0.0, 2}});
  // -0.0 equals 0.0, so both tables hold one key, which keeps the first sign, and the later value.
  for (const CalibrationTable* table : {&single, &bulk}) {
    ASSERT_EQ(table->size(), 1u);
    EXPECT_TRUE(std::signbit(table->keys()[0]));
    EXPECT_EQ(table->values()[0], 2);
  }
}

}  // namespace
}  // namespace meter
