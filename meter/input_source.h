#pragma once

#include <cstdint>
#include <string_view>

namespace meter {

// Which quantity feeds the meter, decided by the InputData text. Resolved
// once whenever the settings change, so that a frame does no text search.
struct InputSource {
  enum class Kind : uint8_t {
    kKeepLast,  // no keyword, or an unusable PANEL/SOUND entry number
    kSpeed,
    kCurrentAbs,
    kCurrent,
    kBrakeCylinder,
    kBrakePipe,
    kEqualisingReservoir,
    kMainReservoir,
    kPanel,
    kSound,
  };
  Kind kind = Kind::kKeepLast;
  uint8_t entry = 0;  // array index for kPanel and kSound

  friend bool operator==(const InputSource&, const InputSource&) = default;
};

// The nine keywords are searched in order as case-sensitive substrings of the
// text up to its first NUL; the first found decides. For PANEL and SOUND the
// entry number is read from offset 5 by the standard string-to-integer rules;
// when it does not convert, lies outside int32 or outside 0..255, the result
// is kKeepLast.
InputSource ResolveInput(std::string_view inputData);

// Standard string-to-integer reading (C locale white space, optional sign,
// decimal digits). Returns false when no digit follows or the value does not
// fit in int32.
bool ParseEntryNumber(std::string_view text, int32_t& value);

}  // namespace meter
