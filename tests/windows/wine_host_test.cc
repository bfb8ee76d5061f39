// Drives the 64-bit plug-in DLL through its exports as the host would, with
// the real Win32 services underneath (run under wine64 on Linux).

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/portable/portable_platform.h"
#include "tests/distinct_vehicle.h"
#include "plugin/loaded_plugin.h"

namespace meter {
namespace {

std::string Directory(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

std::string ThisProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return Directory(path);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A fresh folder holding a copy of the DLL as meter.dll, which is also the
// current directory while the test runs (for ATS.INI).
class WinePluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCurrentDirectoryA(MAX_PATH, previousDirectory_);
    InstallInNewFolder();
  }

  void TearDown() override {
    plugin_.Close();
    SetCurrentDirectoryA(previousDirectory_);
    RemoveFolder();
  }

  // Unloads the plug-in, if loaded, and starts over in a new folder holding
  // only a copy of the DLL, which becomes the current directory.
  void InstallInNewFolder() {
    plugin_.Close();
    RemoveFolder();
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    static int sequence = 0;
    folder_ = std::string(temp) + "meter_wine_" + std::to_string(GetCurrentProcessId()) + "_" +
              std::to_string(++sequence);
    std::filesystem::remove_all(folder_);  // process ids repeat between runs
    CreateDirectoryA(folder_.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((ThisProgramFolder() + "\\meter.dll").c_str(), Path("meter.dll").c_str(),
                          FALSE))
        << "meter.dll must sit beside the test program";
    SetCurrentDirectoryA(folder_.c_str());
  }

  void RemoveFolder() {
    if (folder_.empty()) return;
    SetCurrentDirectoryA(previousDirectory_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }

  std::string Path(const std::string& name) const { return folder_ + "\\" + name; }

  void LoadPlugin() {
    ASSERT_TRUE(plugin_.Open(Path("meter.dll"))) << "LoadLibraryA or an export failed";
    plugin_.Load();
    plugin_.SetVehicleSpec(VehicleSpec{});
    plugin_.Initialize(0);
  }

  // One frame with the arrays filled with `fill`; returns the panel array.
  std::array<int32_t, 256> Frame(const VehicleState& vehicle, int32_t fill = -5) {
    std::array<int32_t, 256> panel;
    std::array<int32_t, 256> sound;
    panel.fill(fill);
    sound.fill(fill);
    plugin_.Elapse(vehicle, panel.data(), sound.data());
    return panel;
  }

  // Starts a thread that does nothing; its attach notification reloads the
  // plug-in's files.
  static void StartAndJoinThread() {
    HANDLE thread = CreateThread(nullptr, 0, [](void*) -> DWORD { return 0; }, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }

  std::string folder_;
  char previousDirectory_[MAX_PATH] = {};
  LoadedPlugin plugin_;
};

TEST_F(WinePluginTest, VersionHandlesAndTheConstantSpeedField) {
  LoadPlugin();
  EXPECT_EQ(plugin_.GetPluginVersion(), 0x00020000);
  plugin_.SetBrake(5);
  plugin_.SetPower(3);
  plugin_.SetReverser(-1);
  plugin_.KeyUp(1);
  plugin_.HornBlow(1);
  plugin_.DoorOpen();
  plugin_.DoorClose();
  plugin_.SetSignal(2);
  plugin_.SetBeaconData(BeaconData{});
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  const Handles handles = plugin_.Elapse(VehicleState{}, panel.data(), sound.data());
  EXPECT_EQ(handles.brakeNotch, 5);
  EXPECT_EQ(handles.powerNotch, 3);
  EXPECT_EQ(handles.reverserPosition, -1);

  // A loader's result slot is often an uninitialised temporary: whatever it
  // held, the constant-speed field comes back as 0, "continue".
  for (const int32_t leftover : {0x5A5A5A5A, 1, 2}) {
    Handles record{-9, -9, -9, leftover};
    Handles* returned = plugin_.ElapseByPointer(&record, VehicleState{}, panel.data(), sound.data());
    EXPECT_EQ(returned, &record) << "Elapse returns the result pointer";
    EXPECT_EQ(record.brakeNotch, 5);
    EXPECT_EQ(record.constantSpeed, 0) << "slot held " << leftover;
  }
  plugin_.Dispose();
}

TEST_F(WinePluginTest, EachInputKeywordThroughRealFiles) {
  struct Case {
    const char* inputData;
    int32_t expected;
  };
  // Curve (0, 0)-(1000, 10000): the slot shows ten times the input.
  const Case cases[] = {
      {"SPEED", 305}, {"AMABS", 2000}, {"AM", -2000}, {"BC", 30},    {"BP", 60},
      {"ER", 50},     {"MR", 40},      {"PANEL7", -50}, {"SOUND3", -50}, {"XYZ", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputData);
    InstallInNewFolder();
    WriteBytes(Path("meter.csv"), "# input,panel\r\n0,0\r\n1000,10000\r\n");
    WriteBytes(Path("meter.ini"), std::string("[DATA]\r\nOutputPanel=10\r\nInputData=") +
                                      c.inputData + "\r\n");
    LoadPlugin();
    EXPECT_EQ(Frame(DistinctVehicle())[10], c.expected);
  }
}

TEST_F(WinePluginTest, CurveThroughARealTableFile) {
  WriteBytes(Path("meter.csv"), "0,0\n10,100\n20,150\n");
  WriteBytes(Path("meter.ini"), "[DATA]\nOutputPanel=255\nInputData=PANEL1\n");
  LoadPlugin();
  const std::pair<int32_t, int32_t> cases[] = {{5, 50}, {10, 100}, {20, 150}, {25, 175}, {-5, -50}};
  for (const auto& [input, expected] : cases) {
    std::array<int32_t, 256> panel{};
    std::array<int32_t, 256> sound{};
    panel[1] = input;
    plugin_.Elapse(VehicleState{}, panel.data(), sound.data());
    EXPECT_EQ(panel[255], expected) << "input " << input;
  }
}

TEST_F(WinePluginTest, DeveloperKeysAndTheClipboard) {
  WriteBytes(Path("meter.ini"), "[DATA]\ndevelop=1\nOutputPanel=4\n");
  LoadPlugin();
  for (const int32_t key : {8, 8, 12, 13}) plugin_.KeyDown(key);
  EXPECT_EQ(Frame(DistinctVehicle())[4], -898);
  plugin_.KeyDown(0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  const HANDLE data = GetClipboardData(CF_TEXT);
  std::string text;
  if (data != nullptr) {
    text = static_cast<const char*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  EXPECT_EQ(text, "-898");
  plugin_.Initialize(0);
  EXPECT_EQ(Frame(DistinctVehicle())[4], 0);
}

// Key names as the service stored them, blanks trimmed: the service rewrites
// the file on each write and keeps the padding only on the key just added.
std::vector<std::string> TrimmedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq != std::string::npos) {
      std::string key = line.substr(0, eq);
      while (!key.empty() && key.back() == ' ') key.pop_back();
      line = key + line.substr(eq);
    }
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST_F(WinePluginTest, FirstRunCreatesTheSettingsFile) {
  WriteBytes(Path("meter.csv"), "0,0\n100,50\n");
  LoadPlugin();
  EXPECT_EQ(TrimmedLines(ReadBytes(Path("meter.ini"))),
            (std::vector<std::string>{"[DATA]", "develop=0", "OutputPanel=-1", "InputData=AM"}));
  EXPECT_FALSE(Exists(Path("ATS.INI")));
}

TEST_F(WinePluginTest, AtsIniPrecedence) {
  WriteBytes(Path("meter.csv"), "0,0\n100,100\n");
  WriteBytes(Path("ATS.INI"), "[DATA]\r\nOutputPanel=5\r\nInputData=SPEED\r\n");
  LoadPlugin();
  EXPECT_EQ(Frame(DistinctVehicle())[5], 30) << "ATS.INI read over the defaults";
  EXPECT_EQ(TrimmedLines(ReadBytes(Path("meter.ini"))),
            (std::vector<std::string>{"[DATA]", "develop=0", "OutputPanel=5", "InputData=SPEED"}));
  plugin_.Close();

  WriteBytes(Path("meter.ini"), "[DATA]\r\nOutputPanel=9\r\n");
  LoadPlugin();
  const auto panel = Frame(DistinctVehicle());
  EXPECT_EQ(panel[9], 30) << "meter.ini over ATS.INI";
  EXPECT_EQ(panel[5], -5);
  EXPECT_EQ(ReadBytes(Path("meter.ini")), "[DATA]\r\nOutputPanel=9\r\n") << "not rewritten";
  EXPECT_EQ(ReadBytes(Path("ATS.INI")), "[DATA]\r\nOutputPanel=5\r\nInputData=SPEED\r\n");
}

TEST_F(WinePluginTest, PartialOrEmptySettingsFileIsLeftAsItIs) {
  for (const std::string& text : {std::string(), std::string("[DATA]\r\nInputData=BC\r\n")}) {
    plugin_.Close();
    WriteBytes(Path("meter.ini"), text);
    LoadPlugin();
    EXPECT_EQ(ReadBytes(Path("meter.ini")), text);
  }
}

TEST_F(WinePluginTest, FolderAtTheSettingsPath) {
  WriteBytes(Path("meter.csv"), "0,0\n100,100\n");
  ASSERT_TRUE(CreateDirectoryA(Path("meter.ini").c_str(), nullptr));
  LoadPlugin();
  EXPECT_EQ(GetFileAttributesA(Path("meter.ini").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(Frame(DistinctVehicle())[0], -5) << "defaults in force: no slot written";
}

TEST_F(WinePluginTest, ThreadAttachPicksUpFileEdits) {
  WriteBytes(Path("meter.csv"), "0,0\n100,100\n");
  WriteBytes(Path("meter.ini"), "[DATA]\r\nOutputPanel=1\r\nInputData=SPEED\r\n");
  LoadPlugin();
  VehicleState vehicle{};
  vehicle.speed = 150;
  EXPECT_EQ(Frame(vehicle)[1], 150);
  WriteBytes(Path("meter.csv"), "0,0\n200,100\n");  // 100 removed: it stays
  WriteBytes(Path("meter.ini"), "[DATA]\r\nOutputPanel=2\r\nInputData=SPEED\r\n");
  StartAndJoinThread();
  const auto panel = Frame(vehicle);
  EXPECT_EQ(panel[2], 100) << "new setting and the added point (200, 100)";
  EXPECT_EQ(panel[1], -5);
}

TEST_F(WinePluginTest, FramesRunWhileManyThreadsStart) {
  WriteBytes(Path("meter.csv"), "0,0\n10,10\n");
  WriteBytes(Path("meter.ini"), "[DATA]\r\nOutputPanel=2\r\nInputData=SPEED\r\n");
  LoadPlugin();
  struct Shared {
    LoadedPlugin* plugin;
    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    std::atomic<int> wrong{0};
  } shared;
  shared.plugin = &plugin_;
  HANDLE frameThread = CreateThread(
      nullptr, 0,
      [](void* argument) -> DWORD {
        auto& s = *static_cast<Shared*>(argument);
        VehicleState vehicle{};
        vehicle.speed = 5;
        std::array<int32_t, 256> panel{};
        std::array<int32_t, 256> sound{};
        while (!s.done.load()) {
          s.plugin->Elapse(vehicle, panel.data(), sound.data());
          if (panel[2] != 5) s.wrong.fetch_add(1);
          s.frames.fetch_add(1);
        }
        return 0;
      },
      &shared, 0, nullptr);
  ASSERT_NE(frameThread, nullptr);
  for (int i = 0; i < 100; ++i) StartAndJoinThread();
  shared.done.store(true);
  WaitForSingleObject(frameThread, INFINITE);
  CloseHandle(frameThread);
  EXPECT_GT(shared.frames.load(), 0);
  EXPECT_EQ(shared.wrong.load(), 0);
}

// The same INI texts through the portable stand-in and the real service.
TEST_F(WinePluginTest, PortableProfileServiceMatchesTheWin32One) {
  const char* const texts[] = {
      "[DATA]\r\ndevelop=1\r\n",
      "[DATA]\r\ndevelop          =2\r\nOutputPanel      =-1\r\nInputData        =AM\r\n",
      "[data]\r\nDEVELOP=3\r\n",
      "  [ DATA ]  \r\n  develop  =  4  \r\nInputData =  PANEL5  \r\n",
      "[DATA]\r\nInputData=\"SPEED\"\r\n",
      "[DATA]\r\nInputData='BC'\r\n",
      "[DATA]\r\nInputData=\"AM\r\n",
      "[DATA]\r\ndevelop=5\r\ndevelop=6\r\n",
      "[OTHER]\r\ndevelop=7\r\n[DATA]\r\nOutputPanel=8\r\n",
      "[DATA]\r\n;develop=9\r\n",
      "[DATA]\r\ndevelop=\r\nInputData=\r\n",
      "[DATA]\r\nOutputPanel=+12\r\n",
      "[DATA]\r\nOutputPanel=12abc\r\n",
      "[DATA]\r\nOutputPanel=abc\r\n",
      "[DATA]\r\nOutputPanel=-2147483648\r\n",
      "[DATA]\r\nInputData=a=b\r\n",
      "[DATA]\nOutputPanel=3\n",
      "",
  };
  PortablePlatform portable;
  Platform& win32 = DefaultPlatform();
  const std::string path = Path("parity.ini");
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    WriteBytes(path, text);
    for (const char* key : {"develop          ", "OutputPanel      ", "InputData        "}) {
      EXPECT_EQ(portable.ReadProfileInt("DATA", key, -77, path),
                win32.ReadProfileInt("DATA", key, -77, path))
          << key;
      EXPECT_EQ(portable.ReadProfileString("DATA", key, "dflt", path),
                win32.ReadProfileString("DATA", key, "dflt", path))
          << key;
    }
  }
  const std::string longValue(300, 'v');
  WriteBytes(path, "[DATA]\r\nInputData=" + longValue + "\r\n");
  EXPECT_EQ(portable.ReadProfileString("DATA", "InputData", "", path),
            win32.ReadProfileString("DATA", "InputData", "", path));
}

// Where the two services differ on purpose: the portable reader takes
// decimal digits only, the Win32 one also hexadecimal (and octal, binary)
// prefixes. The plug-in writes only decimal, so its own files read the same.
TEST_F(WinePluginTest, HexadecimalIntegersAreTheOneKnownDifference) {
  PortablePlatform portable;
  const std::string path = Path("hex.ini");
  WriteBytes(path, "[DATA]\r\nOutputPanel=0x10\r\n");
  EXPECT_EQ(portable.ReadProfileInt("DATA", "OutputPanel", -1, path), 0);
  EXPECT_EQ(DefaultPlatform().ReadProfileInt("DATA", "OutputPanel", -1, path), 16);
}

}  // namespace
}  // namespace meter
