#include "plugin/plugin.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "files/table_file.h"
#include "platform/portable/stdio_file.h"
#include "tests/case_file.h"
#include "tests/installed_plugin.h"
#include "tests/process_memory.h"

namespace meter {
namespace {

using PluginTest = InstalledPluginTest;

TEST_F(PluginTest, FirstRunReadsTheTableAndCreatesTheSettingsFile) {
  folder_.Write("meter.csv", "0,0\n100,50\n");
  Load();
  const MeterConfig config = CurrentConfig();
  EXPECT_EQ(config.table.size(), 2u);
  EXPECT_EQ(config.outputPanel, -1);
  EXPECT_EQ(folder_.Read("meter.ini"),
            "[DATA]\r\ndevelop          =0\r\nOutputPanel      =-1\r\nInputData        =AM\r\n");
  EXPECT_FALSE(folder_.Exists("ATS.INI")) << "the current directory's file is never created";
}

TEST_F(PluginTest, InitialStateWritesNoSlot) {
  InitDefaults(platform_);
  for (int slot = 0; slot < 256; ++slot) EXPECT_EQ(Frame(slot), -5) << slot;
}

TEST_F(PluginTest, SettingsPrecedence) {
  struct Case {
    const char* name;
    const char* atsIni;    // nullptr: absent
    const char* meterIni;  // nullptr: absent
    int32_t outputPanel;
    const char* inputData;
  };
  const Case cases[] = {
      {"defaults", nullptr, nullptr, -1, "AM"},
      {"ATS.INI over defaults", "[DATA]\nOutputPanel=5\n", nullptr, 5, "AM"},
      {"meter.ini over ATS.INI", "[DATA]\nOutputPanel=5\n", "[DATA]\nOutputPanel=9\n", 9, "AM"},
      {"partial meter.ini keeps ATS.INI values", "[DATA]\nOutputPanel=5\nInputData=BC\n", "[DATA]\nInputData=SPEED\n",
       5, "SPEED"},
      {"empty meter.ini", "[DATA]\nInputData=BP\n", "", -1, "BP"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(folder_.Path("ATS.INI"));
    std::filesystem::remove(folder_.Path("meter.ini"));
    if (c.atsIni != nullptr) folder_.Write("ATS.INI", c.atsIni);
    if (c.meterIni != nullptr) folder_.Write("meter.ini", c.meterIni);
    Load();
    const MeterConfig config = CurrentConfig();
    EXPECT_EQ(config.outputPanel, c.outputPanel) << c.name;
    EXPECT_EQ(config.inputData.text(), c.inputData) << c.name;
    if (c.atsIni != nullptr) {
      EXPECT_EQ(folder_.Read("ATS.INI"), c.atsIni) << c.name << ": never written";
    }
    if (c.meterIni != nullptr) {
      EXPECT_EQ(folder_.Read("meter.ini"), c.meterIni) << c.name << ": not completed";
    } else {
      const std::string created = folder_.Read("meter.ini");
      EXPECT_NE(created.find("OutputPanel      =" + std::to_string(c.outputPanel) + "\r\n"), std::string::npos)
          << c.name << ": created from the values in force\n"
          << created;
    }
  }
}

TEST_F(PluginTest, FilePathsFollowTheLibraryName) {
  std::filesystem::create_directories(folder_.path() / "x.dll");
  folder_.Write("x.dll/meter.csv", "0,0\n1,1\n");
  platform_.SetModulePath(folder_.Path("x.dll/meter.dll"));
  Load();
  EXPECT_EQ(CurrentConfig().table.size(), 2u) << "table beside the library";
  EXPECT_TRUE(folder_.Exists("x.dll/meter.ini")) << "settings beside the library";
  EXPECT_FALSE(folder_.Exists("x.ini"));

  platform_.SetModulePath(folder_.Path("UPPER.DLL"));
  Load();
  EXPECT_TRUE(folder_.Exists("UPPER.ini")) << ".DLL in any letter case";

  folder_.Write("plugin.csv", "0,0\n1,1\n");
  folder_.Write("plugin.xyz", "");
  platform_.SetModulePath(folder_.Path("plugin.xyz"));
  Load();
  EXPECT_EQ(CurrentConfig().table.size(), 2u) << "table path replaces the last four characters";
  EXPECT_FALSE(folder_.Exists("plugin.ini")) << "no settings file without a .dll ending";
}

TEST_F(PluginTest, UnknownModulePathReadsAndCreatesNothing) {
  folder_.Write("meter.csv", "0,0\n1,1\n");
  platform_.SetModulePath(std::nullopt);
  Load();
  EXPECT_EQ(CurrentConfig().table.size(), 0u);
  EXPECT_FALSE(folder_.Exists("meter.ini"));
}

// A later thread attach that cannot have the module path reads nothing and
// keeps everything in force: the table and every setting.
TEST_F(PluginTest, ThreadAttachWithoutAModulePathKeepsWhatIsInForce) {
  folder_.Write("ATS.INI", "[DATA]\nInputData=BC\n");
  folder_.Write("meter.csv", "0,0\n100,50\n");
  folder_.Write("meter.ini", "[DATA]\ndevelop=1\nOutputPanel=3\nInputData=PANEL7\n");
  Load();
  const MeterConfig before = CurrentConfig();
  platform_.SetModulePath(std::nullopt);
  AttachPlugin(platform_, nullptr, kThreadAttach);
  const MeterConfig after = CurrentConfig();
  EXPECT_EQ(after.developMode, 1);
  EXPECT_EQ(after.outputPanel, 3);
  EXPECT_EQ(after.inputData.text(), "PANEL7");
  EXPECT_EQ(after.table, before.table);
}

TEST_F(PluginTest, FolderAtTheSettingsPathIsNotReplaced) {
  std::filesystem::create_directory(folder_.path() / "meter.ini");
  Load();
  EXPECT_TRUE(std::filesystem::is_directory(folder_.path() / "meter.ini"));
  EXPECT_EQ(CurrentConfig().outputPanel, -1);
}

TEST_F(PluginTest, ThreadAttachReloadsBothFilesAndDetachDoesNothing) {
  folder_.Write("meter.csv", "0,0\n100,50\n");
  folder_.Write("meter.ini", "[DATA]\nOutputPanel=3\nInputData=PANEL7\n");
  Load();
  folder_.Write("meter.csv", "0,0\n200,500\n");  // 100 removed, 200 added
  folder_.Write("meter.ini", "[DATA]\nOutputPanel=4\nInputData=PANEL7\n");
  AttachPlugin(platform_, nullptr, kProcessDetach);
  AttachPlugin(platform_, nullptr, kThreadDetach);
  EXPECT_EQ(CurrentConfig().outputPanel, 3) << "detach reads nothing";
  AttachPlugin(platform_, nullptr, kThreadAttach);
  const MeterConfig config = CurrentConfig();
  EXPECT_EQ(config.outputPanel, 4);
  ASSERT_EQ(config.table.size(), 3u) << "a removed point stays";
  EXPECT_EQ(config.table.keys()[1], 100);
  EXPECT_EQ(config.table.keys()[2], 200);
}

// Every reload merges the file into the table in force, also when the file
// is back to an earlier content or has not changed at all.
TEST_F(PluginTest, ReloadsMergeEveryChangeOfTheTableFile) {
  const std::string a = "0,0\n10,100\n";
  const std::string b = "10,50\n20,150\n";
  folder_.Write("meter.csv", a);
  Load();
  AttachPlugin(platform_, nullptr, kThreadAttach);  // unchanged
  EXPECT_EQ(CurrentConfig().table.values(), (std::vector<double>{0, 100}));
  folder_.Write("meter.csv", b);
  AttachPlugin(platform_, nullptr, kThreadAttach);
  EXPECT_EQ(CurrentConfig().table.values(), (std::vector<double>{0, 50, 150}));
  folder_.Write("meter.csv", a);
  AttachPlugin(platform_, nullptr, kThreadAttach);
  EXPECT_EQ(CurrentConfig().table.keys(), (std::vector<double>{0, 10, 20}));
  EXPECT_EQ(CurrentConfig().table.values(), (std::vector<double>{0, 100, 150}));
  std::filesystem::remove(folder_.Path("meter.csv"));
  AttachPlugin(platform_, nullptr, kThreadAttach);
  EXPECT_EQ(CurrentConfig().table.size(), 3u) << "a missing file changes nothing";
}

// An editor that pauses part-way through a save leaves a file whose bytes,
// size and time look finished. A thread start does not put a file written
// moments ago in force; the table in force stays, and a thread start once
// the file has settled reads it. (At 80 the table in force gives 160, the
// half-saved one 16, the finished one 162.)
TEST_F(PluginTest, AThreadStartLeavesAHalfSavedTableAndReadsItOnceSettled) {
  folder_.Write("meter.ini", "[DATA]\nOutputPanel=2\nInputData=SPEED\n");
  const std::string path = folder_.Write("meter.csv", "0,0\n80,160\n100,200\n");
  Load();
  VehicleState at80{};
  at80.speed = 80;
  ASSERT_EQ(Frame(2, at80), 160);
  const auto writtenAt = [&] { return ToFileTime(std::filesystem::last_write_time(path)); };
  constexpr FileTime kTenth = kFileTimeTicksPerSecond / 10;

  folder_.Write("meter.csv", "0,0\n80,16");  // the writer pauses here
  systemClock_ = writtenAt() + 5 * kTenth;
  AttachPlugin(platform_, nullptr, kThreadAttach);
  EXPECT_EQ(Frame(2, at80), 160) << "a thread start in the writer's pause";

  folder_.Write("meter.csv", "0,0\n80,162\n100,200\n");
  systemClock_ = writtenAt() + kSettleTime - 1;
  AttachPlugin(platform_, nullptr, kThreadAttach);
  EXPECT_EQ(Frame(2, at80), 160) << "a thread start just inside the settle time";
  systemClock_ = writtenAt() + kSettleTime;
  AttachPlugin(platform_, nullptr, kThreadAttach);
  EXPECT_EQ(Frame(2, at80), 162) << "a thread start once the file has settled";
  EXPECT_EQ(slept_.count(), 0) << "a thread start never waits";
}

// The shared settle-window cases (tests/cases/settle_window.txt), for the
// table and for the settings file: where the clock stands against the
// file's last write, whether a thread start reads it, and how long the load
// waits before it reads it or leaves it.
TEST_F(PluginTest, SettleWindowCases) {
  const CaseFile cases = ReadCaseFile("settle_window.txt");
  ASSERT_FALSE(cases.rows.empty());
  struct File {
    const char* name;
    const char* before;  // in force before a thread start
    const char* after;   // the file as written moments ago
  };
  const File files[] = {
      {"meter.csv", "0,0\n100,50\n", "0,0\n100,70\n"},
      {"meter.ini", "[DATA]\nOutputPanel=3\n", "[DATA]\nOutputPanel=4\n"},
  };
  VehicleState at100{};
  at100.current = 100;  // InputData AM, from ATS.INI
  for (const std::vector<std::string>& row : cases.rows) {
    const double clockPastWrite = std::stod(row[0]);
    const bool threadStartReads = row[1] == "yes";
    const double loadWaits = std::stod(row[2]);
    const bool loadReads = row[3] == "yes";
    const auto offset = static_cast<FileTime>(std::llround(clockPastWrite * kFileTimeTicksPerSecond));
    for (const File& file : files) {
      SCOPED_TRACE(std::string(file.name) + ", the clock " + row[0] + " s past its last write");
      const bool table = file.name == std::string("meter.csv");
      folder_.Write("ATS.INI", "[DATA]\nOutputPanel=3\n");
      folder_.Write("meter.csv", "0,0\n100,50\n");
      folder_.Write("meter.ini", file.name == std::string("meter.ini") ? file.before : "[DATA]\n");
      for (const char* name : {"ATS.INI", "meter.csv", "meter.ini"}) WrittenLongAgo(name);
      SetClocks(platform_);
      Load();
      ASSERT_EQ(Frame(3, at100), 50);
      const std::string path = folder_.Write(file.name, file.after);
      const FileTime written = ToFileTime(std::filesystem::last_write_time(path));
      const auto readByThread = [&] { return table ? Frame(3, at100) == 70 : Frame(4, at100) == 50; };

      systemClock_ = written + offset;
      slept_ = {};
      AttachPlugin(platform_, nullptr, kThreadAttach);
      EXPECT_EQ(readByThread(), threadStartReads) << "at a thread start";
      EXPECT_EQ(slept_.count(), 0) << "a thread start never waits";

      systemClock_ = written + offset;
      slept_ = {};
      InitDefaults(platform_);
      AttachPlugin(platform_, nullptr, kProcessAttach);
      EXPECT_EQ(slept_.count(), std::llround(loadWaits * 1000)) << "the load's wait, in ms";
      if (table) {
        EXPECT_EQ(Frame(3, at100), loadReads ? 70 : 0) << "at the load: the file, or an empty table";
      } else {
        EXPECT_EQ(Frame(loadReads ? 4 : 3, at100), 50) << "at the load: the file, or ATS.INI's slot";
      }
    }
  }
}

// The load waits out a file written moments ago and reads it; one that is
// written again while the load waits is left, as a thread start leaves it:
// no half-saved table or settings are put in force at the load either. An
// hour later a thread start reads both.
TEST_F(PluginTest, TheLoadLeavesAFileWrittenAgainWhileItWaits) {
  folder_.Write("ATS.INI", "[DATA]\nOutputPanel=3\nInputData=SPEED\n");
  for (const char* name : {"meter.csv", "meter.ini"}) {
    SCOPED_TRACE(name);
    folder_.Write("meter.csv", "0,0\n100,50\n");
    folder_.Write("meter.ini", "[DATA]\nOutputPanel=4\n");
    for (const char* old : {"ATS.INI", "meter.csv", "meter.ini"}) {
      if (old != std::string(name)) WrittenLongAgo(old);
    }
    SetClocks(platform_);
    const std::string path = folder_.Path(name);
    systemClock_ = ToFileTime(std::filesystem::last_write_time(path));
    // While the load sleeps, the writer goes on: the file is written again.
    platform_.SetSleep([&](std::chrono::milliseconds duration) {
      slept_ += duration;
      systemClock_ += duration.count() * (kFileTimeTicksPerSecond / 1000);
      std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + duration);
    });
    slept_ = {};
    Load();
    EXPECT_EQ(slept_.count(), 2000);
    VehicleState at100{};
    at100.speed = 100;
    const bool tableLeft = name == std::string("meter.csv");
    EXPECT_EQ(Frame(tableLeft ? 4 : 3, at100), tableLeft ? 0 : 50) << "the file written again is left";
    SetClocks(platform_);
    AttachPlugin(platform_, nullptr, kThreadAttach);
    EXPECT_EQ(Frame(4, at100), 50) << "a thread start once both have settled";
  }
}

// An ./ATS.INI that the load could not read (written again while the load
// waited for it) may hold values a settings file made now would lack for
// good: none is made in this process.
TEST_F(PluginTest, AnAtsIniTheLoadCouldNotReadMakesNoSettingsFile) {
  folder_.Write("meter.csv", "0,0\n100,50\n");
  WrittenLongAgo("meter.csv");
  const std::string path = folder_.Write("ATS.INI", "[DATA]\nOutputPanel=3\n");
  systemClock_ = ToFileTime(std::filesystem::last_write_time(path));
  platform_.SetSleep([&](std::chrono::milliseconds duration) {
    systemClock_ += duration.count() * (kFileTimeTicksPerSecond / 1000);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + duration);
  });
  Load();
  EXPECT_FALSE(folder_.Exists("meter.ini"));
  EXPECT_EQ(Frame(3), -5) << "ATS.INI's slot is not in force";
  SetClocks(platform_);
  AttachPlugin(platform_, nullptr, kThreadAttach);
  EXPECT_FALSE(folder_.Exists("meter.ini")) << "nor at a thread start of the same process";
}

TEST_F(PluginTest, HandleCallsAndInitialize) {
  folder_.Write("meter.ini", "[DATA]\ndevelop=1\nOutputPanel=0\n");
  Load();
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  Handles handles{};
  Elapse(VehicleState{}, panel.data(), sound.data(), handles);
  EXPECT_EQ(handles.brakeNotch, 0);
  SetBrake(5);
  SetPower(3);
  SetReverser(-1);
  KeyDown(14, platform_);
  KeyDown(7, platform_);
  KeyDown(0, platform_);
  EXPECT_EQ(platform_.clipboardText(), "999");
  Elapse(VehicleState{}, panel.data(), sound.data(), handles);
  EXPECT_EQ(handles.brakeNotch, 5);
  EXPECT_EQ(handles.powerNotch, 3);
  EXPECT_EQ(handles.reverserPosition, -1);
  EXPECT_EQ(panel[0], 999);
  Initialize();
  Elapse(VehicleState{}, panel.data(), sound.data(), handles);
  EXPECT_EQ(panel[0], 0);
  EXPECT_EQ(handles.brakeNotch, 5) << "Initialize changes nothing else";
}

TEST_F(PluginTest, InitializeKeepsTheInputValue) {
  folder_.Write("meter.csv", "0,0\n100,100\n");
  folder_.Write("meter.ini", "[DATA]\nOutputPanel=1\nInputData=SPEED\n");
  Load();
  VehicleState vehicle{};
  vehicle.speed = 42;
  Frame(1, vehicle);
  Initialize();
  EXPECT_EQ(CurrentState().inputValue, 42);
}

// A reload publishes a whole new table while frames run on another thread.
// Every frame must see one complete table: the curve through (0, 0) and
// (10, 10 * generation) at input 1 gives the generation itself.
TEST_F(PluginTest, ReloadWhileFramesRun) {
  folder_.Write("meter.csv", "0,0\n10,10\n");
  folder_.Write("meter.ini", "[DATA]\nOutputPanel=2\nInputData=SPEED\n");
  Load();
  constexpr int kGenerations = 200;
  std::atomic<bool> done{false};
  std::set<int32_t> seen;
  std::thread frames([&] {
    VehicleState vehicle{};
    vehicle.speed = 1;
    std::array<int32_t, 256> panel{};
    std::array<int32_t, 256> sound{};
    while (!done.load()) {
      Handles handles{};
      Elapse(vehicle, panel.data(), sound.data(), handles);
      seen.insert(panel[2]);
    }
  });
  for (int generation = 2; generation <= kGenerations; ++generation) {
    folder_.Write("meter.csv", "0,0\n10," + std::to_string(10 * generation) + "\n");
    AttachPlugin(platform_, nullptr, kThreadAttach);
  }
  done.store(true);
  frames.join();
  for (const int32_t value : seen) {
    EXPECT_TRUE(value >= 1 && value <= kGenerations) << "a frame saw a mixed state: " << value;
  }
  EXPECT_EQ(Frame(2,
                  [] {
                    VehicleState v{};
                    v.speed = 1;
                    return v;
                  }()),
            kGenerations);
}

// Every reload publishes a new config while frames keep reading; the old
// ones must be freed, also while frames overlap the reloads, or memory grows
// with every thread the host starts. A 3 MB table, copied into each new
// config, makes a leak plain.
TEST_F(PluginTest, RetiredConfigsAreFreedWhileFramesRun) {
  if (!kMemoryIsMeasurable) GTEST_SKIP() << "memory is measured without a sanitizer";
  constexpr int kPoints = 200'000;
  constexpr int kReloads = 300;
  std::string table;
  for (int i = 0; i < kPoints; ++i) table += std::to_string(i) + "," + std::to_string(i % 1000) + "\n";
  folder_.Write("meter.csv", table);
  folder_.Write("meter.ini", "[DATA]\nOutputPanel=2\nInputData=SPEED\n");
  Load();
  std::filesystem::remove(folder_.Path("meter.csv"));  // each reload then only copies the table in force
  constexpr std::size_t kConfigBytes = std::size_t{kPoints} * 16;
  // Each reload lets one frame run, which may overlap it, and waits for that
  // frame before the next: as a host's frames come one after another with
  // time between them, every publish after the first finds the frame done
  // and may free what earlier ones retired.
  std::mutex mutex;
  std::condition_variable changed;
  int framesAllowed = 0;
  int frames = 0;
  std::thread frameThread([&] {
    VehicleState vehicle{};
    vehicle.speed = 7;
    std::array<int32_t, 256> panel{};
    std::array<int32_t, 256> sound{};
    for (int frame = 0; frame < kReloads; ++frame) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return framesAllowed > frame; });
      }
      Handles handles{};
      Elapse(vehicle, panel.data(), sound.data(), handles);
      {
        const std::lock_guard lock(mutex);
        ++frames;
      }
      changed.notify_all();
    }
  });
  const std::size_t before = ProcessPeakBytes("VmHWM");
  for (int reload = 0; reload < kReloads; ++reload) {
    {
      const std::lock_guard lock(mutex);
      ++framesAllowed;
    }
    changed.notify_all();
    AttachPlugin(platform_, nullptr, kThreadAttach);
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return frames > reload; });
  }
  const std::size_t growth = ProcessPeakBytes("VmHWM") - before;
  frameThread.join();
  EXPECT_EQ(frames, kReloads);
  EXPECT_LE(growth, 20 * kConfigBytes) << "resident memory grew by " << growth << " bytes over " << kReloads
                                       << " reloads of a " << kConfigBytes << "-byte table";
}

}  // namespace
}  // namespace meter
