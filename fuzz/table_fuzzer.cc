// Arbitrary bytes through the table parser, and every cell through both the
// production conversion and the simple oracle: any disagreement is a crash.
// The plug-in's load, which converts only the cells that decide a point,
// must give exactly a plain merge of every value the full walk stores.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string_view>

#include "files/table_file.h"
#include "fuzz/cell_oracle.h"

namespace {

struct CellChecker : meter::TableWalkObserver {
  std::map<double, double> model;  // every store merged: a new key inserted, a later value replacing

  void Store(std::size_t /*line*/, double key, double value) { model.insert_or_assign(key, value); }
  void Cell(std::size_t /*line*/, std::size_t /*index*/, std::string_view cell, const meter::CellValue& value) {
    const oracle::Conversion expected = oracle::ConvertCellSimply(cell);
    const bool blank = value.kind == meter::CellKind::kBlank;
    if (blank != expected.blank || (!blank && !(value.value == expected.value))) {
      std::fprintf(stderr, "cell conversion disagrees: production %.17g (kind %d), oracle %.17g\n", value.value,
                   static_cast<int>(value.kind), expected.value);
      std::abort();
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CellChecker checker;
  meter::WalkTableText(text, checker);

  meter::CalibrationTable table;
  meter::MergeTableText(text, table);
  if (table.size() != checker.model.size()) std::abort();
  std::size_t at = 0;
  for (const auto& [key, value] : checker.model) {
    if (!(table.keys()[at] == key) || !(table.values()[at] == value)) {
      std::fprintf(stderr, "the load gives (%.17g, %.17g) where the walk stores (%.17g, %.17g)\n", table.keys()[at],
                   table.values()[at], key, value);
      std::abort();
    }
    ++at;
  }
  const meter::CalibrationTable once = table;
  meter::MergeTableText(text, table);  // a second load of the same text changes nothing
  if (!(table == once)) std::abort();
  const auto& keys = table.keys();
  if (keys.size() != table.values().size()) std::abort();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (!std::isfinite(keys[i]) || !std::isfinite(table.values()[i])) std::abort();
    if (i > 0 && !(keys[i - 1] < keys[i])) std::abort();
  }
  return 0;
}
