#pragma once

// Text between an 8-bit code page and Windows' UTF-16, for everything that
// talks to the wide Win32 functions: the platform and the tools.

#include <optional>
#include <string>
#include <string_view>

namespace meter {

inline constexpr unsigned kSystemCodePage = 0;  // CP_ACP
inline constexpr unsigned kUtf8 = 65001;        // CP_UTF8

// The text as UTF-16. Nothing when UTF-8 text is not valid UTF-8 (a name
// that is not UTF-8 names no file); other code pages convert whatever comes.
std::optional<std::wstring> ToWide(unsigned codePage, std::string_view text);

// UTF-16 text in the code page, unspellable characters as the default one.
std::string FromWide(unsigned codePage, std::wstring_view wide);

}  // namespace meter
