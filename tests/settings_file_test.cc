/*
 * Checks how settings move between a MeterConfig and an INI-style file through a PortablePlatform.
 * LoadSettings reports with a SettingsFound value whether the file was read, absent, a folder or
 * unread, and TransferSettings writes or reads the three keys of section DATA. Each test starts a
 * config from Sentinel values that differ from the written defaults, so an untouched field can be
 * told apart from one that was read or reset. SavingDuringTheReads overrides the per-key profile
 * read so it can rewrite the file between reads, which LoadSettings must notice and answer with
 * kUnread.
 */
#include "files/settings_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/portable/portable_platform.h"
#include "tests/test_folder.h"

namespace meter {
namespace {

// These values differ from the written defaults 0, -1 and AM, so a field still holding 7, 8 or BC
// after a load was left alone.
MeterConfig Sentinel() {
  MeterConfig config;
  config.developMode = 7;
  config.outputPanel = 8;
  config.inputData = "BC";
  return config;
}

// A key missing from section DATA keeps its earlier value, so each case names what all three
// fields hold afterwards. The result is kRead even when nothing matched, as for the empty file or
// one with only an OTHER section. InputData keeps at most 255 bytes: 300 x's come back as 255, and
// exactly 255 come back whole.
TEST(LoadSettingsTest, ReadsEachKeyAloneFromSectionData) {
  struct Case {
    const char* name;
    std::string text;
    int32_t developMode;
    int32_t outputPanel;
    std::string inputData;
  };
  const Case cases[] = {
      {"OutputPanel alone", "[DATA]\r\nOutputPanel=12\r\n", 7, 12, "BC"},
      {"develop alone, any non-zero", "[DATA]\ndevelop=2\n", 2, 8, "BC"},
      {"InputData alone", "[DATA]\nInputData=PANEL5\n", 7, 8, "PANEL5"},
      {"padded keys as written", "[DATA]\ndevelop          =0\nOutputPanel      =-1\nInputData        =AM\n", 0, -1,
       "AM"},
      {"other sections ignored", "[OTHER]\ndevelop=1\nOutputPanel=1\nInputData=SPEED\n", 7, 8, "BC"},
      {"empty file", "", 7, 8, "BC"},
      {"300-byte text cut to 255", "[DATA]\nInputData=" + std::string(300, 'x') + "\n", 7, 8, std::string(255, 'x')},
      {"255-byte text whole", "[DATA]\nInputData=" + std::string(255, 'y') + "\n", 7, 8, std::string(255, 'y')},
  };
  // Each case gets a fresh folder, platform and sentinel, so no case sees a file or value left by
  // the one before.
  for (const Case& c : cases) {
    TestFolder folder;
    PortablePlatform platform;
    MeterConfig config = Sentinel();
    // Write returns the full path of the file it made, and that path is what LoadSettings is
    // given.
    EXPECT_EQ(LoadSettings(platform, config, folder.Write("meter.ini", c.text), kAsItIs), SettingsFound::kRead) << c.name;
    EXPECT_EQ(config.developMode, c.developMode) << c.name;
    EXPECT_EQ(config.outputPanel, c.outputPanel) << c.name;
    EXPECT_EQ(config.inputData.text(), c.inputData) << c.name;
  }
}

// A missing file and a path through missing folders both give kAbsent. The config keeps its
// sentinel, and loading creates no file.
TEST(LoadSettingsTest, MissingFileIsAbsentAndChangesNothing) {
  TestFolder folder;
  PortablePlatform platform;
  MeterConfig config = Sentinel();
  EXPECT_EQ(LoadSettings(platform, config, folder.Path("missing.ini"), kAsItIs), SettingsFound::kAbsent);
  EXPECT_EQ(LoadSettings(platform, config, folder.Path("no/such/folder/meter.ini"), kAsItIs), SettingsFound::kAbsent);
  EXPECT_EQ(config.outputPanel, 8);
  EXPECT_FALSE(folder.Exists("missing.ini"));
}

// A folder standing where the file should be is reported as kFolder rather than kAbsent and reads
// nothing. A later write neither replaces that folder nor puts anything in it.
TEST(LoadSettingsTest, FolderAtThePathExistsButReadsNothing) {
  TestFolder folder;
  PortablePlatform platform;
  std::filesystem::create_directory(folder.path() / "meter.ini");
  MeterConfig config = Sentinel();
  EXPECT_EQ(LoadSettings(platform, config, folder.Path("meter.ini"), kAsItIs), SettingsFound::kFolder);
  EXPECT_EQ(config.outputPanel, 8);
  TransferSettings(platform, config, folder.Path("meter.ini"), TransferMode::Write);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "meter.ini"));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "meter.ini"));
}

// An empty path is resolved against the current directory. The test moves into its folder for the
// call and moves back before any check, so the process returns to where it began whatever the
// checks find.
TEST(LoadSettingsTest, EmptyPathMeansAtsIniInTheCurrentDirectory) {
  TestFolder folder;
  PortablePlatform platform;
  folder.Write("ATS.INI", "[DATA]\nOutputPanel=5\n");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  MeterConfig config = Sentinel();
  const SettingsFound found = LoadSettings(platform, config, "", kAsItIs);
  std::filesystem::current_path(previous);
  EXPECT_EQ(found, SettingsFound::kRead);
  EXPECT_EQ(config.outputPanel, 5);
}

// The profile service reads the file once for each key. A save that lands
// between two of those reads (here: after the first) would mix two versions
// of the file; the looks before and after the reads differ, and the
// settings read are dropped, whatever the save changed: the size (with the
// time kept, as FAT keeps it within two seconds), the time, or both.
class SavingDuringTheReads : public PortablePlatform {
 public:
  // path_ is the file to rewrite and text_ its new bytes; keepTime_ says whether the old
  // last-write time is put back or moved 1 s on.
  SavingDuringTheReads(std::string path, std::string text, bool keepTime)
      : path_(std::move(path)), text_(std::move(text)), keepTime_(keepTime) {}
  // Returns what the real read found. Only after the first read does it rewrite the file; from
  // then on every read, including those of a later load, sees the saved file unchanged.
  int32_t ReadProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                         const std::string& path) override {
    const int32_t value = PortablePlatform::ReadProfileInt(section, key, defaultValue, path);
    if (!saved_) {
      saved_ = true;
      // The time is taken before the write because the write itself sets a new one.
      const auto time = std::filesystem::last_write_time(path_);
      std::ofstream(path_, std::ios::binary) << text_;
      std::filesystem::last_write_time(path_, keepTime_ ? time : time + std::chrono::seconds(1));
    }
    return value;
  }

 private:
  std::string path_;
  std::string text_;
  bool keepTime_;
  // Set on the first read, so the file is rewritten only once per platform object.
  bool saved_ = false;
};

// Both saves keep the section and keys. The first is longer (OutputPanel=120, InputData=BP) with
// its time put back. The second is the same length as the original (99 for 11) with a time 1 s
// later. Either way LoadSettings returns kUnread and leaves all three fields at their sentinels.
TEST(LoadSettingsTest, ReadsThatOverlapASaveAreDropped) {
  struct Case {
    const char* name;
    std::string saved;
    bool keepTime;
  };
  const Case cases[] = {
      {"longer, the time kept", "[DATA]\ndevelop=5\nOutputPanel=120\nInputData=BP\n", true},
      {"the same size, a new time", "[DATA]\ndevelop=5\nOutputPanel=99\nInputData=BC\n", false},
  };
  for (const Case& c : cases) {
    TestFolder folder;
    const std::string path = folder.Write("meter.ini", "[DATA]\ndevelop=1\nOutputPanel=11\nInputData=BC\n");
    SavingDuringTheReads platform(path, c.saved, c.keepTime);
    MeterConfig config = Sentinel();
    EXPECT_EQ(LoadSettings(platform, config, path, kAsItIs), SettingsFound::kUnread) << c.name;
    EXPECT_EQ(config.developMode, 7) << c.name;
    EXPECT_EQ(config.outputPanel, 8) << c.name;
    EXPECT_EQ(config.inputData.text(), "BC") << c.name;
    // The same platform no longer rewrites, so this second load reads the saved file and takes
    // develop=5.
    MeterConfig next = Sentinel();
    LoadSettings(platform, next, path, kAsItIs);
    EXPECT_EQ(next.developMode, 5) << c.name << ": read once the save is done";
  }
}

// A default config written to a new file gives section DATA with CR LF line ends. Each key is
// padded with blanks to 17 characters before the equals sign: develop takes 10 blanks, OutputPanel
// 6 and InputData 8.
TEST(TransferSettingsTest, WritesTheDefaultsByteForByte) {
  TestFolder folder;
  PortablePlatform platform;
  MeterConfig config;
  TransferSettings(platform, config, folder.Path("meter.ini"), TransferMode::Write);
  EXPECT_EQ(folder.Read("meter.ini"),
            "[DATA]\r\ndevelop          =0\r\nOutputPanel      =-1\r\nInputData        =AM\r\n");
}

TEST(TransferSettingsTest, WriteThenReadRoundTrips) {
  // The int32 extremes, a 255-byte text and a text with a blank inside all survive a write and a
  // read. The minimum is spelled -2147483647 - 1 so the expression stays an int.
  const std::pair<int32_t, std::string> cases[] = {
      {-1, "AM"}, {-2147483647 - 1, "PANEL5"}, {2147483647, std::string(255, 'q')}, {255, "x y"}};
  for (const auto& [number, text] : cases) {
    TestFolder folder;
    PortablePlatform platform;
    MeterConfig written;
    written.developMode = number;
    written.outputPanel = number;
    written.inputData = text;
    TransferSettings(platform, written, folder.Path("meter.ini"), TransferMode::Write);
    MeterConfig read = Sentinel();
    TransferSettings(platform, read, folder.Path("meter.ini"), TransferMode::Read);
    EXPECT_EQ(read.developMode, number);
    EXPECT_EQ(read.outputPanel, number);
    EXPECT_EQ(read.inputData.text(), text);
  }
}

// Lines the write does not own stay as they were, LF ends included. The existing OutputPanel line,
// blanks around its equals sign and all, is replaced in place by the padded form with CR LF. The
// keys the file lacked follow it, develop before InputData.
TEST(TransferSettingsTest, WriteKeepsOtherLinesAndReplacesValues) {
  TestFolder folder;
  PortablePlatform platform;
  folder.Write("meter.ini", "; my notes\n[OTHER]\nx=1\n[DATA]\nOutputPanel = 3\n");
  MeterConfig config;
  config.outputPanel = 20;
  TransferSettings(platform, config, folder.Path("meter.ini"), TransferMode::Write);
  EXPECT_EQ(folder.Read("meter.ini"),
            "; my notes\n[OTHER]\nx=1\n[DATA]\nOutputPanel      =20\r\n"
            "develop          =0\r\nInputData        =AM\r\n");
}

// Files named like the target with .tmp0 to .tmp2 appended keep their bytes, while the target
// itself still gets the default InputData line.
TEST(TransferSettingsTest, WriteLeavesOtherFilesBesideItAlone) {
  TestFolder folder;
  PortablePlatform platform;
  for (int i = 0; i < 3; ++i) folder.Write("meter.ini.tmp" + std::to_string(i), "keep");
  MeterConfig config;
  TransferSettings(platform, config, folder.Path("meter.ini"), TransferMode::Write);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(folder.Read("meter.ini.tmp" + std::to_string(i)), "keep") << i;
  EXPECT_NE(folder.Read("meter.ini").find("InputData        =AM"), std::string::npos);
}

// A write into folders that do not exist creates neither the folders nor the file, and the test
// folder stays empty.
TEST(TransferSettingsTest, UnwritablePathIsSilentlyLost) {
  TestFolder folder;
  PortablePlatform platform;
  MeterConfig config;
  TransferSettings(platform, config, folder.Path("no/such/folder/meter.ini"), TransferMode::Write);
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// A mode cast from -3, which is none of the named modes, still makes TransferSettings read, so
// develop=4 ends up in the config.
TEST(TransferSettingsTest, AnyNonZeroModeReads) {
  TestFolder folder;
  PortablePlatform platform;
  MeterConfig config;
  TransferSettings(platform, config, folder.Write("meter.ini", "[DATA]\ndevelop=4\n"), static_cast<TransferMode>(-3));
  EXPECT_EQ(config.developMode, 4);
}

}  // namespace
}  // namespace meter
