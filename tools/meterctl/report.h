#pragma once

// What meterctl tells an author, in one form for every command, as compilers
// do: "FILE:LINE: warning: TEXT", "FILE: note: TEXT" (line 0 is about the
// whole file), "meterctl: warning: TEXT" (no file), and errors as
// "meterctl: error: TEXT".

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "tools/train/settings_check.h"  // kNoInputEffect

namespace meterctl {

// Writes "meterctl: error: MESSAGE" and returns the status of a usage error
// or an unreadable input, 2.
int Fail(std::ostream& err, std::string_view message);

class Reporter {
 public:
  explicit Reporter(std::ostream& out) : out_(out) {}

  // file empty: about no file ("meterctl: ..."); line 0: about the whole file.
  void Say(std::string_view file, std::size_t line, std::string_view text) { Put(file, line, "", text); }
  void Warn(std::string_view file, std::size_t line, std::string_view text) {
    ++warnings_;
    Put(file, line, "warning: ", text);
  }
  void Note(std::string_view file, std::size_t line, std::string_view text) { Put(file, line, "note: ", text); }
  int warnings() const { return warnings_; }

 private:
  void Put(std::string_view file, std::size_t line, std::string_view kind, std::string_view text);

  std::ostream& out_;
  int warnings_ = 0;
};

// What the plug-in writes where the curve leaves the int32 range, as text.
std::string OutOfRangePanelText();

// Warns, about the table file, when the table has fewer than two points:
// the plug-in then writes 0 whatever the input.
void WarnAboutTooFewPoints(Reporter& reporter, std::string_view table, std::size_t points);

}  // namespace meterctl
