#pragma once

// JSON text written piece by piece: each function returns one value's text,
// ready to be put into an array or object.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace meterctl {

// A string: quotes, backslashes and control characters escaped, '<' too so
// that a page's script element cannot be ended from inside, U+2028 and
// U+2029 for scripts that predate their allowance; bytes that are not UTF-8
// become U+FFFD.
std::string JsonString(std::string_view text);

// A finite number in its shortest exact text (JSON has no infinity or NaN).
std::string JsonNumber(double value);

std::string JsonWhole(long long value);
std::string JsonTruth(bool value);

// A string, or null.
std::string JsonStringOrNull(const std::optional<std::string>& text);

// Items and members are JSON text already.
std::string JsonArray(const std::vector<std::string>& items);
std::string JsonObject(const std::vector<std::pair<std::string_view, std::string>>& members);

// [x, y].
std::string JsonPair(double x, double y);

}  // namespace meterctl
