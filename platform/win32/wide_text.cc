/*
 * Converts between code-page text and UTF-16 with the two-call Win32 pattern: the first call asks
 * for the length needed, the second fills a buffer of that length.
 */
#include "platform/win32/wide_text.h"

#include <windows.h>

namespace meter {

std::optional<std::wstring> ToWide(unsigned codePage, std::string_view text) {
  // Empty text returns at once, because a zero length would read as a failed conversion.
  if (text.empty()) return std::wstring();
  // Only UTF-8 rejects invalid bytes; other code pages map every byte.
  const DWORD flags = codePage == kUtf8 ? MB_ERR_INVALID_CHARS : 0;
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(codePage, flags, text.data(), size, nullptr, 0);
  // A failed length query means text that cannot convert.
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, flags, text.data(), size, wide.data(), length);
  return wide;
}

std::string FromWide(unsigned codePage, std::wstring_view wide) {
  if (wide.empty()) return std::string();
  const int size = static_cast<int>(wide.size());
  const int length = WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  // Failure gives an empty string, not nothing.
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), length, nullptr, nullptr);
  return text;
}

}  // namespace meter
