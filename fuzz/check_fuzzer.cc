// meterctl check on arbitrary files: a table, and a settings file beside it.
// Besides no crash and no undefined behaviour: every line of the table is
// explained exactly once, everything said is in line order, and what is
// said about a line is bounded, however long the line is.
//
// Input: [table length (2)] [table] [settings...]

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "files/table_file.h"
#include "tools/meterctl/meterctl.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& output) {
  std::fprintf(stderr, "check fuzzer: %s\n%s\n", what, output.c_str());
  std::abort();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

struct LineCounter : meter::TableWalkObserver {
  static constexpr bool kEveryCell = false;
  std::size_t count = 0;
  void Line(std::size_t /*number*/, std::string_view /*line*/) { ++count; }
};

// The lines the plug-in's reader sees.
std::size_t CountLines(std::string_view text) {
  LineCounter lines;
  meter::WalkTableText(text, lines);
  return lines.count;
}

// Whether what follows "TABLE:N: " explains the line: the point it gives,
// that it is a comment or blank, or why it gives nothing.
bool Explains(std::string_view said) {
  return said.starts_with("point (") || said == "comment" || said == "blank: gives nothing" ||
         (said.starts_with("warning: line ") && said.find(" gives no point: ") != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  const std::size_t tableSize = std::min<std::size_t>(size - 2, static_cast<std::size_t>(data[0] | data[1] << 8));
  const std::string_view table(reinterpret_cast<const char*>(data + 2), tableSize);
  const std::string_view settings(reinterpret_cast<const char*>(data + 2 + tableSize), size - 2 - tableSize);

  static const std::string folder = [] {
    char name[] = "/tmp/meter_check_fuzzer_XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    return std::string(name);
  }();
  static const std::string tablePath = folder + "/t.csv";
  static const std::string settingsPath = folder + "/m.ini";
  WriteFile(tablePath, table);
  WriteFile(settingsPath, settings);

  std::ostringstream out;
  std::ostringstream err;
  const int status = meterctl::Run({"check", tablePath, "--settings", settingsPath}, out, err);
  const std::string said = out.str();
  if (status != 0 && status != 1) Fail("check failed on a readable file", err.str());

  // A file check takes for UTF-16 it names once and does not explain.
  const bool utf16 = said.find(tablePath + ":1: warning: the file is UTF-16") != std::string::npos;
  const std::size_t lines = CountLines(table);
  if (said.size() > 8192 * (lines + 2) + settings.size() * 64) Fail("more said than a bound per line", said);

  std::vector<int> explanations(lines + 1, 0);
  std::size_t lastLine = 0;
  std::istringstream reading(said);
  for (std::string message; std::getline(reading, message);) {
    if (!message.starts_with(tablePath + ":")) continue;
    const std::size_t digits = tablePath.size() + 1;
    std::size_t at = digits;
    std::size_t number = 0;
    while (at < message.size() && message[at] >= '0' && message[at] <= '9') {
      number = number * 10 + static_cast<std::size_t>(message[at++] - '0');
    }
    if (at == digits || message.compare(at, 2, ": ") != 0) continue;  // about the whole file
    // (A 0x1A byte at the start of a line ends the file there: the warning
    // about it names the line after the last one read.)
    if (number == 0 || number > lines + 1) Fail("a line number past the table", said);
    if (number < lastLine) Fail("not in line order", said);
    lastLine = number;
    if (Explains(std::string_view(message).substr(at + 2))) ++explanations[number];
  }
  if (!utf16) {
    for (std::size_t line = 1; line <= lines; ++line) {
      if (explanations[line] != 1) Fail("a line is not explained exactly once", said);
    }
  }
  return 0;
}
