#pragma once

// meterctl's reference: docs/meterctl.md, embedded when meterctl is built, so
// that the manual and the help are one text. A command's help is the part
// under the heading "## NAME", which starts with its usage.

#include <string>
#include <string_view>

namespace meterctl {

// docs/meterctl.md as it is (the definition is generated at build time).
extern const std::string_view kReference;

// The reference as 'meterctl help' prints it: the Markdown code fences (the
// lines ```) left out.
std::string ReferenceText();

// The part of the reference under "## NAME", without the heading and the
// blank lines around it, as 'meterctl NAME --help' prints it; empty when
// the reference has no such part.
std::string ReferenceSection(std::string_view name);

}  // namespace meterctl
