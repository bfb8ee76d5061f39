#pragma once

// Where a command's output goes: standard output, or with -o FILE a file
// written whole or not at all, so that a failed run never leaves a cut
// file in place of the one that was there.

#include <functional>
#include <ostream>

#include "tools/common/args.h"

namespace meterctl {

// Runs write with the stream the output goes to: out, or, when args give -o
// FILE, a stream into FILE that is put in place once write returns a status
// below 2 and every byte reached the disk. A failure to write FILE is told on
// err and returns 2; FILE then stays as it was.
int WithOutput(const Arguments& args, std::ostream& out, std::ostream& err,
               const std::function<int(std::ostream&)>& write);

}  // namespace meterctl
