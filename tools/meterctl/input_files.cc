/*
 * Reads the author's files through the plug-in's default platform, turning a failed read into a
 * "cannot read PATH: REASON" message. Table files are then built by the plug-in's own merge of
 * their text.
 */
#include "tools/meterctl/input_files.h"

#include <utility>

#include "files/table_file.h"
#include "platform/platform.h"

namespace meterctl {

std::optional<std::string> ReadInput(const std::string& path, std::string& error) {
  meter::FileBytes file = meter::DefaultPlatform().ReadFile(path);
  if (!file.ok()) {
    error = "cannot read " + path + ": " + std::string(meter::DescribeReadFailure(file.failure));
    return std::nullopt;
  }
  return std::move(file.bytes);
}

std::optional<meter::CalibrationTable> ReadTable(const std::string& path, std::string& error) {
  const std::optional<std::string> bytes = ReadInput(path, error);
  if (!bytes) return std::nullopt;
  // The merge starts from an empty table, so the result comes from this one file's text.
  meter::CalibrationTable table;
  meter::MergeTableText(*bytes, table);
  return table;
}

}  // namespace meterctl
