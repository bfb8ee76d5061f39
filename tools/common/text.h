#pragma once

// How meterctl shows text from the files it reads: in a terminal, in a
// chart, in a page.

#include <cstddef>
#include <string>
#include <string_view>

namespace meterctl {

// The length of the well-formed UTF-8 sequence that starts at text[at] (no
// overlong forms, no surrogates, nothing past U+10FFFF); 0 when none does.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// How many UTF-16 code units the UTF-8 text takes, as Windows counts a
// path's characters (a byte that is not UTF-8 counts as one).
std::size_t Utf16Length(std::string_view text);

// A cell, a line or a value as a terminal shows it readably: in double
// quotes (single quotes when it holds a double quote and no single one),
// tab, CR and LF as \t, \r, \n, other control bytes and bytes that are not
// UTF-8 as \xNN, everything else (other scripts included) as it is; cut
// short after 60 bytes, saying how long it was.
std::string Quoted(std::string_view text);

// How many single-character insertions, deletions and substitutions turn
// one text into the other.
std::size_t EditDistance(std::string_view a, std::string_view b);

// A name this many edits or fewer from a known one is taken for a
// misspelling of it ("did you mean ...?").
inline constexpr std::size_t kMostEditsOfAMisspelling = 2;

// UTF-16 ("Unicode text" in Windows' editors): a byte-order mark of its own,
// or, without one, NUL or control bytes among the first 4096 that read as
// text in UTF-16 of one byte order (Japanese text as much as English).
bool LooksLikeUtf16(std::string_view text);

// A UTF-16 table: what the plug-in reads in it, and how to save it instead.
std::string Utf16Warning();

}  // namespace meterctl
