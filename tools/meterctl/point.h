#pragma once

// meterctl point's reading of the clipboard, apart from the command so that
// tests reach it where there is no clipboard to put text on.

#include <cstdint>
#include <optional>
#include <string_view>

namespace meterctl {

// The hand-set value in the clipboard's text, as the plug-in copies it in
// developer mode: a whole int32 with an optional '-' (white space around it
// allowed, as an editor may add a line end). Nothing for any other text.
std::optional<int32_t> HandSetValue(std::string_view clipboard);

}  // namespace meterctl
