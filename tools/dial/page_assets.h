#pragma once

// The dial page's own files, embedded into meterctl when it is built: the
// page, its script and style as written in tools/dial/, and the
// plug-in's curve code compiled to WebAssembly. The definitions are
// generated at build time.

#include <string_view>

namespace meterctl {

extern const std::string_view kDialPage;    // page.html, with its @DIAL_...@ markers
extern const std::string_view kDialScript;  // the modules joined into one script
extern const std::string_view kDialStyle;   // dial.css
extern const std::string_view kDialCore;    // the WebAssembly module's bytes

}  // namespace meterctl
