#pragma once

// The case files of tests/cases/ (see its README.md): cases the native
// tests, the wine host tests and the emulated run share. Their texts are
// compiled into the test program (cmake/test_cases.cmake).

#include <cstddef>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace meter {

// The text of tests/cases/NAME; empty for a name there is none of.
std::string_view CaseFileText(std::string_view name);

struct CaseFile {
  std::map<std::string, std::string> values;   // the "name = value" lines
  std::vector<std::vector<std::string>> rows;  // the other lines, cut at '|'
};

inline std::string TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return std::string();
  const std::size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

inline CaseFile ReadCaseFile(std::string_view name) {
  CaseFile file;
  std::string_view text = CaseFileText(name);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string line = TrimBlanks(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line[0] == '#') continue;
    const std::size_t bar = line.find('|');
    const std::size_t equals = line.find('=');
    if (bar == std::string::npos && equals != std::string::npos) {
      file.values[TrimBlanks(line.substr(0, equals))] = TrimBlanks(line.substr(equals + 1));
      continue;
    }
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t next = line.find('|', start);
      fields.push_back(TrimBlanks(line.substr(start, next == std::string::npos ? next : next - start)));
      if (next == std::string::npos) break;
      start = next + 1;
    }
    file.rows.push_back(std::move(fields));
  }
  return file;
}

// A table field: its lines separated by ';'.
inline std::string TableText(std::string_view field) {
  std::string text(field);
  for (char& c : text) {
    if (c == ';') c = '\n';
  }
  return text + "\n";
}

// A field of two numbers separated by a blank ("5 50", "nan -2147483648").
inline std::pair<double, double> NumberPair(const std::string& field) {
  char* end = nullptr;
  const double first = std::strtod(field.c_str(), &end);
  return {first, std::strtod(end, nullptr)};
}

}  // namespace meter
