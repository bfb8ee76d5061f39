// Load-time work under failing services: whatever fails, nothing the user
// wrote is lost or replaced, and no half-made settings file stays behind.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "tests/installed_plugin.h"
#include "tests/table_points.h"

namespace meter {
namespace {

// The portable services, with one call made to fail at its n-th occurrence
// (counted from 1 over the whole test).
class FaultyPlatform : public PortablePlatform {
 public:
  enum class Call { kReadFile, kTestEntry, kWrite };

  void FailAt(Call call, int occurrence) {
    failing_ = call;
    failAt_ = occurrence;
  }

  using PortablePlatform::ReadFile;
  FileBytes ReadFile(const std::string& path, const FileLook& seen,
                     std::optional<std::chrono::milliseconds> timeLimit) override {
    if (Fails(Call::kReadFile)) return {ReadFailure::kFailed, {}};  // as a read that broke off part-way
    return PortablePlatform::ReadFile(path, seen, timeLimit);
  }
  EntryState TestEntry(const std::string& path) override {
    if (Fails(Call::kTestEntry)) return EntryState::kUnknown;
    return PortablePlatform::TestEntry(path);
  }
  bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                          const std::string& path) override {
    if (Fails(Call::kWrite)) return false;
    return PortablePlatform::WriteProfileString(section, key, value, path);
  }

 private:
  bool Fails(Call call) { return call == failing_ && ++seen_[call] == failAt_; }

  Call failing_ = Call::kReadFile;
  int failAt_ = 0;
  std::map<Call, int> seen_;
};

class AttachFaultsTest : public InstalledPluginTest {
 protected:
  void SetUp() override {
    InstalledPluginTest::SetUp();
    faulty_.SetModulePath(folder_.Path("meter.dll"));
    SetClocks(faulty_);
  }
  void LoadWith(Platform& platform) {
    InitDefaults(platform);
    AttachPlugin(platform, nullptr, kProcessAttach);
  }
  void ReloadWith(Platform& platform) { AttachPlugin(platform, nullptr, kThreadAttach); }

  FaultyPlatform faulty_;
};

using Call = FaultyPlatform::Call;

// A table that cannot be read whole changes nothing; the next attach reads it.
TEST_F(AttachFaultsTest, TableReadFailingAtAReloadKeepsTheTableInForce) {
  folder_.Write("meter.csv", "0,0\n100,1250\n");
  folder_.Write("meter.ini", "[DATA]\nOutputPanel=1\nInputData=SPEED\n");
  LoadWith(faulty_);
  folder_.Write("meter.csv", "0,0\n100,7300\n200,9000\n");
  faulty_.FailAt(Call::kReadFile, 2);  // the first read was the load's
  ReloadWith(faulty_);
  EXPECT_EQ(TablePoints(CurrentConfig().table), (Points{{0, 0}, {100, 1250}}));
  ReloadWith(faulty_);
  EXPECT_EQ(TablePoints(CurrentConfig().table), (Points{{0, 0}, {100, 7300}, {200, 9000}}));
}

// Only "no such file" means missing: a failed test reads nothing and creates
// nothing. Calls of the test, in order: ./ATS.INI at load, meter.ini at load,
// meter.ini at the reload.
TEST_F(AttachFaultsTest, ExistenceTestThatCannotTell) {
  struct Case {
    const char* name;
    int failingTest;
    const char* meterIni;    // before loading; nullptr: none
    bool meterIniAfterLoad;  // exists after the load
    int32_t outputPanelAfterAll;
  };
  const Case cases[] = {
      {"ATS.INI at load: meter.ini is not created from values lacking it", 1, nullptr, false, -1},
      {"ATS.INI at load: an existing meter.ini is still read", 1, "[DATA]\nOutputPanel=11\n", true, 11},
      {"meter.ini at load: not created, not read", 2, nullptr, false, 5},
      {"meter.ini at a reload: the user's file is kept, not rewritten", 3, "[DATA]\nOutputPanel=11\n", true, 11},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder_.Path("meter.ini"));
    folder_.Write("ATS.INI", "[DATA]\nOutputPanel=5\n");
    if (c.meterIni != nullptr) folder_.Write("meter.ini", c.meterIni);
    FaultyPlatform platform;
    platform.SetModulePath(folder_.Path("meter.dll"));
    SetClocks(platform);
    platform.FailAt(Call::kTestEntry, c.failingTest);
    LoadWith(platform);
    EXPECT_EQ(folder_.Exists("meter.ini"), c.meterIniAfterLoad) << c.name;
    if (c.meterIni != nullptr && c.failingTest == 3) {
      folder_.Write("meter.ini", "[DATA]\nOutputPanel=12\n");  // edited while running
      ReloadWith(platform);
      EXPECT_EQ(folder_.Read("meter.ini"), "[DATA]\nOutputPanel=12\n") << c.name;
      EXPECT_EQ(CurrentConfig().outputPanel, c.outputPanelAfterAll) << c.name << ": nothing read";
      ReloadWith(platform);
      EXPECT_EQ(CurrentConfig().outputPanel, 12) << c.name << ": read at the next attach";
    } else {
      ReloadWith(platform);
      EXPECT_EQ(CurrentConfig().outputPanel, c.outputPanelAfterAll) << c.name;
    }
  }
}

// A settings file this attach creates ends absent or whole; the next attach
// creates it again.
TEST_F(AttachFaultsTest, SettingsWriteFailingLeavesNoPartialFile) {
  const std::string whole = "[DATA]\r\ndevelop          =0\r\nOutputPanel      =5\r\nInputData        =AM\r\n";
  for (const int failingWrite : {1, 2, 3}) {
    std::filesystem::remove(folder_.Path("meter.ini"));
    folder_.Write("ATS.INI", "[DATA]\nOutputPanel=5\n");
    FaultyPlatform platform;
    platform.SetModulePath(folder_.Path("meter.dll"));
    SetClocks(platform);
    platform.FailAt(Call::kWrite, failingWrite);
    LoadWith(platform);
    EXPECT_FALSE(folder_.Exists("meter.ini")) << "write " << failingWrite << " failed";
    EXPECT_EQ(CurrentConfig().outputPanel, 5) << "the values in force stay";
    ReloadWith(platform);
    EXPECT_EQ(folder_.Read("meter.ini"), whole) << "write " << failingWrite << " failed";
  }
}

}  // namespace
}  // namespace meter
