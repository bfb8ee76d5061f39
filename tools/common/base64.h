#pragma once

// Base64 as data: URLs and pages carry binary files: the standard alphabet,
// '=' padding, no line breaks.

#include <string>
#include <string_view>

namespace meterctl {

std::string Base64(std::string_view bytes);

}  // namespace meterctl
