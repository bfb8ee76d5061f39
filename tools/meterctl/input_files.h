#pragma once

// The author's files as the commands read them: through the plug-in's own
// platform services and table reader, so that what meterctl shows is what
// the instrument will show.

#include <optional>
#include <string>

#include "meter/calibration_table.h"

namespace meterctl {

// The file's bytes; nothing, with "cannot read PATH: REASON" in error, when
// they cannot be read.
std::optional<std::string> ReadInput(const std::string& path, std::string& error);

// The table file at path, read and merged exactly as the plug-in does.
std::optional<meter::CalibrationTable> ReadTable(const std::string& path, std::string& error);

}  // namespace meterctl
