// Input nobody should write, that the plug-in must survive all the same:
// each case goes through exactly what loading the library runs and gives its
// documented result, with memory bounded by the size of the file.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "tests/installed_plugin.h"
#include "tests/process_memory.h"
#include "tests/table_points.h"

namespace meter {
namespace {

// Writes a file as head + body repeated + tail without holding it in memory.
std::string WriteGenerated(const TestFolder& folder, const std::string& name, const std::string& head,
                           const std::string& body, std::size_t repeats, const std::string& tail) {
  const std::string path = folder.Path(name);
  std::ofstream out(path, std::ios::binary);
  out << head;
  std::string block;
  while (block.size() < (1 << 20) && repeats > 0) {
    block += body;
    --repeats;
  }
  const std::size_t perBlock = block.empty() ? 1 : block.size() / body.size();
  out << block;
  for (; repeats >= perBlock; repeats -= perBlock) out << block;
  for (; repeats > 0; --repeats) out << body;
  out << tail;
  return path;
}

using HostileInputTest = InstalledPluginTest;

TEST_F(HostileInputTest, TableFiles) {
  struct Case {
    const char* name;
    std::string head, body;
    std::size_t repeats;
    std::string tail;
    std::vector<std::pair<double, double>> expected;
  };
  const Case cases[] = {
      {"100 MB line without a line end: a number too large converts to 0", "5,", "1", 100'000'000, "", {{5, 0}}},
      {"100 MB of digits after the point", "6,0.", "3", 100'000'000, "", {{6, 1.0 / 3}}},
      {"NUL bytes inside cells", std::string("1\0x,2\0y\n", 8), "", 0, "", {{1, 2}}},
      {"only commas", "", ",", 10'000'000, "", {}},
      {"a million one-character lines", "", "7\n", 1'000'000, "", {}},
  };
  for (const Case& c : cases) {
    WriteGenerated(folder_, "meter.csv", c.head, c.body, c.repeats, c.tail);
    const std::size_t fileSize = c.head.size() + c.body.size() * c.repeats + c.tail.size();
    const std::size_t before = ProcessPeakBytes("VmHWM");
    Load();
    const std::size_t growth = ProcessPeakBytes("VmHWM") - before;
    EXPECT_EQ(TablePoints(CurrentConfig().table), c.expected) << c.name;
    EXPECT_LE(growth, 3 * fileSize + (64u << 20)) << c.name << ": peak memory grew by " << growth;
  }
}

// A load holds the file's bytes and the points it gives, no more: a large
// file of comments must not take address space a 32-bit host may not have.
// (Its own test, so that ctest runs it in a fresh process whose peak no
// other case has raised.)
TEST_F(HostileInputTest, LoadingAFileOfCommentsHoldsLittleMoreThanTheFile) {
  if (!kMemoryIsMeasurable) GTEST_SKIP() << "memory is measured without a sanitizer";
  constexpr std::size_t kLines = 32'000'000;
  WriteGenerated(folder_, "meter.csv", "0,0\n1,1\n", "#\n", kLines, "");
  const std::size_t before = ProcessPeakBytes("VmPeak");
  Load();
  const std::size_t growth = ProcessPeakBytes("VmPeak") - before;
  EXPECT_EQ(TablePoints(CurrentConfig().table), (Points{{0, 0}, {1, 1}}));
  EXPECT_LE(growth, 2 * kLines * 5 / 4 + (32u << 20)) << "address space grew by " << growth;
}

TEST_F(HostileInputTest, SettingsFiles) {
  struct Case {
    const char* name;
    std::function<std::string()> text;
    int32_t outputPanel;
    std::string inputData;
  };
  const Case cases[] = {
      {"ten thousand sections, DATA last",
       [] {
         std::string text;
         for (int i = 0; i < 10000; ++i) text += "[S" + std::to_string(i) + "]\r\nOutputPanel=1\r\n";
         return text + "[DATA]\r\nOutputPanel=77\r\n";
       },
       77, "AM"},
      {"value of exactly 255 bytes", [] { return "[DATA]\r\nInputData=" + std::string(255, 'a') + "\r\n"; }, -1,
       std::string(255, 'a')},
      {"value of 256 bytes", [] { return "[DATA]\r\nInputData=" + std::string(256, 'b') + "\r\n"; }, -1,
       std::string(255, 'b')},
      {"binary junk", [] { return std::string("\0\xff[DATA\0]\r\n=\r\n[\r\n]=]\r\n", 20); }, -1, "AM"},
  };
  for (const Case& c : cases) {
    const std::string text = c.text();
    folder_.Write("meter.ini", text);
    Load();
    const MeterConfig config = CurrentConfig();
    EXPECT_EQ(config.outputPanel, c.outputPanel) << c.name;
    EXPECT_EQ(config.inputData.text(), c.inputData) << c.name;
    EXPECT_EQ(folder_.Read("meter.ini"), text) << c.name << ": an existing file is never rewritten";
  }
}

}  // namespace
}  // namespace meter
