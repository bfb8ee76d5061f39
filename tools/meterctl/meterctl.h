#pragma once

// The companion tool for panel authors, as a library so that tests call it
// directly: it reads tables and settings with the plug-in's own code and
// computes values with the plug-in's own functions.

#include <iosfwd>
#include <string>
#include <vector>

namespace meterctl {

// Runs one command line (without the program name). Returns the exit status:
// 0 clean, 1 warnings (check), 2 unreadable input or a usage error.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace meterctl
