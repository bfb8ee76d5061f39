// meterctl's transcripts, compared as text with the files of
// tests/transcripts/: each case of a command (check/, point/) is NAME.txt,
// what it is about in lines that start with '#', then the command line after
// "$ ", then what the command said: its standard output, its standard error
// after "[standard error]", and "[exit status N]". It runs on t.csv, a copy
// of NAME.csv, which it leaves as NAME.after.csv says when there is one (a
// command that edits the table), else unchanged. A case is added as files,
// and the cases are found, not listed.
//
// METER_UPDATE_TRANSCRIPTS=1 writes what the commands say into the files
// instead of comparing: look at the diff before keeping it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/meterctl_fixture.h"
#include "tools/meterctl/meterctl.h"

namespace meter {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A command's output as the transcript shows it: each stream's lines, a last
// line without its end marked.
std::string Stream(const std::string& text) {
  if (text.empty() || text.back() == '\n') return text;
  return text + "\n[no line end]\n";
}

class TranscriptTest : public MeterctlFolderTest {
 protected:
  // Runs every case of the command's folder and compares its transcript.
  void RunCases(const std::string& command) {
    const fs::path folder = fs::path(METER_TESTS_DIR) / "transcripts" / command;
    std::vector<fs::path> cases;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".txt") cases.push_back(entry.path());
    }
    std::sort(cases.begin(), cases.end());
    ASSERT_FALSE(cases.empty()) << "no cases in " << folder;
    const bool update = std::getenv("METER_UPDATE_TRANSCRIPTS") != nullptr;
    for (const fs::path& file : cases) {
      SCOPED_TRACE(file.string());
      const std::string expected = ReadFile(file);
      // The lines about the case, then the command line.
      std::string about;
      std::istringstream lines(expected);
      std::string line;
      while (std::getline(lines, line) && line.starts_with("#")) about += line + '\n';
      ASSERT_TRUE(line.starts_with("$ meterctl ")) << "the command line after the lines about the case";
      std::vector<std::string> args;
      std::istringstream words(line.substr(std::string("$ meterctl ").size()));
      for (std::string word; words >> word;) args.push_back(word);

      fs::path table = file;
      table.replace_extension(".csv");
      fs::path after = file;
      after.replace_extension(".after.csv");
      const std::string before = ReadFile(table);
      folder_.Write("t.csv", before);
      const MeterctlResult result = Run(args);
      std::string said = about + line + '\n' + Stream(result.out);
      if (!result.err.empty()) said += "[standard error]\n" + Stream(result.err);
      said += "[exit status " + std::to_string(result.status) + "]\n";
      const std::string left = folder_.Read("t.csv");
      if (update) {
        WriteFile(file, said);
        if (left != before || fs::exists(after)) WriteFile(after, left);
        continue;
      }
      EXPECT_EQ(said, expected);
      EXPECT_EQ(left, fs::exists(after) ? ReadFile(after) : before) << "the table it leaves";
    }
  }
};

TEST_F(TranscriptTest, Check) { RunCases("check"); }

TEST_F(TranscriptTest, Point) { RunCases("point"); }

}  // namespace
}  // namespace meter
