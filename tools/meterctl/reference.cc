/*
 * Turns the embedded reference into help text. WithoutFences drops fence lines, and
 * ReferenceSection cuts one heading's part from that text.
 */
#include "tools/meterctl/reference.h"

namespace meterctl {
namespace {

// The text without its code fences, whole lines each ending in '\n'.
std::string WithoutFences(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // Only lines that are exactly ``` are dropped; an opening fence with a language name, such as
    // ```sh, is kept.
    if (line != "```") {
      kept += line;
      kept += '\n';
    }
    // A last line without '\n' gets one above and ends the loop here; other lines skip their
    // newline.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return kept;
}

std::string_view TrimBlankLines(std::string_view text) {
  while (text.starts_with('\n')) text.remove_prefix(1);
  while (text.ends_with("\n\n")) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string ReferenceText() { return WithoutFences(kReference); }

std::string ReferenceSection(std::string_view name) {
  const std::string text = ReferenceText();
  const std::string heading = "\n## " + std::string(name) + "\n";
  const std::size_t at = text.find(heading);
  if (at == std::string::npos) return {};
  const std::size_t start = at + heading.size();
  const std::size_t next = text.find("\n## ", start);
  const std::string_view section =
      std::string_view(text).substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
  return std::string(TrimBlankLines(section));
}

}  // namespace meterctl
