// Drives the 64-bit plug-in DLL through its exports as the host would, with
// the real Win32 services underneath (run under wine64 on Linux).

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/portable/portable_platform.h"
#include "tests/case_file.h"
#include "tests/distinct_vehicle.h"
#include "tests/windows/wine_plugin_fixture.h"

namespace meter {
namespace {

TEST_F(WinePluginTest, VersionHandlesAndTheConstantSpeedField) {
  LoadPlugin();
  // The setters that follow run before any frame, so the first Elapse must report exactly brake 5,
  // power 3 and reverser -1; the key, horn, door, signal and beacon calls between them must leave
  // those handles as they were.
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
    // The first three fields start at -9, a value no setter above used, so a result the plug-in
    // failed to write into the record would show as -9 instead of 5.
    Handles record{-9, -9, -9, leftover};
    // The caller supplies the result slot, as a loader does; the plug-in must fill it and hand
    // back that same address.
    Handles* returned = plugin_.ElapseByPointer(&record, VehicleState{}, panel.data(), sound.data());
    EXPECT_EQ(returned, &record) << "Elapse returns the result pointer";
    EXPECT_EQ(record.brakeNotch, 5);
    EXPECT_EQ(record.constantSpeed, 0) << "slot held " << leftover;
  }
  plugin_.Dispose();
}

// The shared keyword cases (tests/cases/input_keywords.txt), each through a
// fresh load of the DLL with real files.
TEST_F(WinePluginTest, InputKeywordCases) {
  const CaseFile cases = ReadCaseFile("input_keywords.txt");
  ASSERT_FALSE(cases.rows.empty());
  // Turns a named case-file value into the float the vehicle state takes; every field below comes
  // from the case file, so one vehicle serves all the keyword rows.
  const auto number = [&](const char* name) { return static_cast<float>(std::stod(cases.values.at(name))); };
  VehicleState vehicle{};
  vehicle.speed = number("speed");
  vehicle.brakeCylinder = number("brake cylinder");
  vehicle.mainReservoir = number("main reservoir");
  vehicle.equalisingReservoir = number("equalising reservoir");
  vehicle.brakePipe = number("brake pipe");
  vehicle.current = number("current");
  // The slot named in the case file is where every keyword row's result is checked; row[0] is the
  // InputData keyword and row[1] the value expected in that slot.
  const int slot = std::stoi(cases.values.at("slot"));
  for (const std::vector<std::string>& row : cases.rows) {
    SCOPED_TRACE("InputData " + row[0]);
    InstallInNewFolder();
    WriteBytes(Path(L"meter.csv"), TableText(cases.values.at("table")));
    WriteBytes(Path(L"meter.ini"),
               "[DATA]\r\nOutputPanel=" + std::to_string(slot) + "\r\nInputData=" + row[0] + "\r\n");
    LoadPlugin();
    std::array<int32_t, 256> panel;
    std::array<int32_t, 256> sound;
    // Fills every slot with a distinct value, 1000 + n on the panel and 2000 + n for sounds, so a
    // slot the plug-in leaves alone keeps a recognisable number; slot 3, for example, starts at
    // 1003.
    for (std::size_t n = 0; n < 256; ++n) {
      panel[n] = static_cast<int32_t>(1000 + n);
      sound[n] = static_cast<int32_t>(2000 + n);
    }
    plugin_.Elapse(vehicle, panel.data(), sound.data());
    EXPECT_EQ(panel[static_cast<std::size_t>(slot)], std::stoi(row[1]));
  }
}

// The shared curve cases (tests/cases/curves.txt), through a real table file
// and the traction current.
TEST_F(WinePluginTest, CurveCases) {
  const CaseFile cases = ReadCaseFile("curves.txt");
  ASSERT_FALSE(cases.rows.empty());
  // Each row is a table text in row[0] followed by input/expected pairs; slot 255, the last of the
  // 256, with InputData=AM takes vehicle.current as the curve's input.
  for (const std::vector<std::string>& row : cases.rows) {
    SCOPED_TRACE("table " + row[0]);
    InstallInNewFolder();
    WriteBytes(Path(L"meter.csv"), TableText(row[0]));
    WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=255\r\nInputData=AM\r\n");
    LoadPlugin();
    for (std::size_t i = 1; i < row.size(); ++i) {
      const auto [input, expected] = NumberPair(row[i]);
      VehicleState vehicle{};
      vehicle.current = static_cast<float>(input);
      // The expected value is cast to int32_t, so the case file's number must already be the whole
      // value the panel shows.
      EXPECT_EQ(Frame(vehicle)[255], static_cast<int32_t>(expected)) << "input " << row[i];
    }
  }
}

// With develop=1 the keys step the hand-set value: 8 adds 1, 12 adds 100 and 13 takes 1000, as the
// tests below bear out, so 1 + 1 + 100 - 1000 gives -898. That value overrides the vehicle in slot
// 4. Key 0 copies it to the clipboard, and Initialize sets it back to 0.
TEST_F(WinePluginTest, DeveloperKeysAndTheClipboard) {
  WriteBytes(Path(L"meter.ini"), "[DATA]\ndevelop=1\nOutputPanel=4\n");
  LoadPlugin();
  for (const int32_t key : {8, 8, 12, 13}) plugin_.KeyDown(key);
  EXPECT_EQ(Frame(DistinctVehicle())[4], -898);
  plugin_.KeyDown(0);
  EXPECT_EQ(ClipboardText(), "-898");
  plugin_.Initialize(0);
  EXPECT_EQ(Frame(DistinctVehicle())[4], 0);
}

// With only the table present, the load writes a meter.ini holding the defaults, and it creates no
// ATS.INI.
TEST_F(WinePluginTest, FirstRunCreatesTheSettingsFile) {
  WriteBytes(Path(L"meter.csv"), "0,0\n100,50\n");
  LoadPlugin();
  EXPECT_EQ(TrimmedLines(ReadBytes(Path(L"meter.ini")).value_or("")),
            (std::vector<std::string>{"[DATA]", "develop=0", "OutputPanel=-1", "InputData=AM"}));
  EXPECT_FALSE(Exists(Path(L"ATS.INI")));
}

// First load: with no meter.ini, ATS.INI supplies slot 5 and SPEED, and those values are written
// into a new meter.ini. Second load: meter.ini names only slot 9, so InputData still comes from
// ATS.INI, slot 5 stays at -5 as no slot written, and neither file is rewritten.
TEST_F(WinePluginTest, AtsIniPrecedence) {
  WriteBytes(Path(L"meter.csv"), "0,0\n100,100\n");
  WriteBytes(Path(L"ATS.INI"), "[DATA]\r\nOutputPanel=5\r\nInputData=SPEED\r\n");
  LoadPlugin();
  EXPECT_EQ(Frame(DistinctVehicle())[5], 30) << "ATS.INI read over the defaults";
  EXPECT_EQ(TrimmedLines(ReadBytes(Path(L"meter.ini")).value_or("")),
            (std::vector<std::string>{"[DATA]", "develop=0", "OutputPanel=5", "InputData=SPEED"}));
  plugin_.Close();

  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=9\r\n");
  LoadPlugin();
  const auto panel = Frame(DistinctVehicle());
  EXPECT_EQ(panel[9], 30) << "meter.ini over ATS.INI";
  EXPECT_EQ(panel[5], -5);
  EXPECT_EQ(ReadBytes(Path(L"meter.ini")), "[DATA]\r\nOutputPanel=9\r\n") << "not rewritten";
  EXPECT_EQ(ReadBytes(Path(L"ATS.INI")), "[DATA]\r\nOutputPanel=5\r\nInputData=SPEED\r\n");
}

TEST_F(WinePluginTest, PartialOrEmptySettingsFileIsLeftAsItIs) {
  // Each pass closes the plug-in first so the next load reads the file just written; a file
  // lacking keys, or empty, must not be filled in with defaults.
  for (const std::string& text : {std::string(), std::string("[DATA]\r\nInputData=BC\r\n")}) {
    plugin_.Close();
    WriteBytes(Path(L"meter.ini"), text);
    LoadPlugin();
    EXPECT_EQ(ReadBytes(Path(L"meter.ini")), text);
  }
}

// A directory where meter.ini belongs cannot be read or created as a file. The load leaves it a
// directory and keeps the defaults, whose OutputPanel of -1 writes no slot, so slot 0 stays -5.
TEST_F(WinePluginTest, FolderAtTheSettingsPath) {
  WriteBytes(Path(L"meter.csv"), "0,0\n100,100\n");
  ASSERT_TRUE(CreateDirectoryW(Path(L"meter.ini").c_str(), nullptr));
  LoadPlugin();
  EXPECT_EQ(GetFileAttributesW(Path(L"meter.ini").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(Frame(DistinctVehicle())[0], -5) << "defaults in force: no slot written";
}

TEST_F(WinePluginTest, ThreadAttachPicksUpFileEdits) {
  WriteBytes(Path(L"meter.csv"), "0,0\n100,100\n");
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=1\r\nInputData=SPEED\r\n");
  LoadPlugin();
  VehicleState vehicle{};
  vehicle.speed = 150;
  EXPECT_EQ(Frame(vehicle)[1], 150);
  // The edited table no longer lists (100, 100), but a thread start keeps that point and adds
  // (200, 100); at speed 150 the curve then runs between 100 and 100, giving 100 instead of the 75
  // the new file alone would give.
  WriteBytes(Path(L"meter.csv"), "0,0\n200,100\n");  // 100 removed: it stays
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=2\r\nInputData=SPEED\r\n");
  Settle();
  StartAndJoinThread();
  const auto panel = Frame(vehicle);
  EXPECT_EQ(panel[2], 100) << "new setting and the added point (200, 100)";
  EXPECT_EQ(panel[1], -5);
}

// On the table (0,0)-(10,10) speed 5 must show 5 in slot 2 on every frame. The frame thread counts
// any frame that does not, while the main thread starts and joins 100 threads, each of which makes
// the plug-in read its files again.
TEST_F(WinePluginTest, FramesRunWhileManyThreadsStart) {
  WriteBytes(Path(L"meter.csv"), "0,0\n10,10\n");
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=2\r\nInputData=SPEED\r\n");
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
        // The frame thread runs until the main thread sets done after its last thread start, so
        // frames overlap every reload.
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
  // At least one frame must have run, otherwise a zero count of wrong frames would prove nothing.
  EXPECT_GT(shared.frames.load(), 0);
  EXPECT_EQ(shared.wrong.load(), 0);
}

// UTF-16 text with its byte-order mark, as Notepad saves "Unicode".
std::string Utf16(const std::string& ascii, bool bigEndian = false) {
  // Widens each character to two bytes behind the byte-order mark: "A" becomes "A\0" little-endian
  // or "\0A" big-endian. This holds only for ASCII text.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

// The same INI texts through the portable stand-in and the real service:
// every encoding and line-end form, and the hand edits authors make.
TEST_F(WinePluginTest, PortableProfileServiceMatchesTheWin32One) {
  const std::string body = "[DATA]\r\ndevelop=1\r\nOutputPanel=20\r\nInputData=SPEED\r\n";
  const std::string texts[] = {
      "[DATA]\r\ndevelop=1\r\n",
      "[DATA]\r\ndevelop          =2\r\nOutputPanel      =-1\r\nInputData        =AM\r\n",
      "[data]\r\nDEVELOP=3\r\n",
      "  [ DATA ]  \r\n  develop  =  4  \r\nInputData =  PANEL5  \r\n",
      "[DATA]\r\nInputData=\"SPEED\"\r\n",
      "[DATA]\r\nInputData='BC'\r\n",
      "[DATA]\r\nInputData=\"AM\r\n",
      "[DATA]\r\ndevelop=5\r\ndevelop=6\r\n",
      "[OTHER]\r\ndevelop=7\r\n[DATA]\r\nOutputPanel=8\r\n",
      "[DATA]\r\n;develop=9\r\n  ;OutputPanel=9\r\n#InputData=BC\r\n",
      "[DATA]\r\ndevelop=\r\nInputData=\r\n",
      "[DATA]\r\nOutputPanel=+12\r\n",
      "[DATA]\r\nOutputPanel=12abc\r\n",
      "[DATA]\r\nOutputPanel=abc\r\n",
      "[DATA]\r\nOutputPanel=-2147483648\r\n",
      "[DATA]\r\nOutputPanel=4294967297\r\ndevelop=-2147483649\r\n",
      "[DATA]\r\nOutputPanel=0x14\r\ndevelop=0o17\r\n",
      "[DATA]\r\nOutputPanel=0X14\r\ndevelop=0b101\r\n",
      "[DATA]\r\nOutputPanel=-0x10\r\ndevelop=- 5\r\n",
      "[DATA]\r\nInputData=a=b\r\n",
      "[DATA]\r\nInputData=BC ; the brake cylinder\r\n",
      "[DATA]\nOutputPanel=3\n",
      "[DATA]\rOutputPanel=3\rInputData=SPEED\r",
      "[DATA]\r\r\nOutputPanel=3\r\r\n",
      "[DATA]\r\nOutputPanel=20\rInputData=SPEED\r\n",
      "[DATA\r\nOutputPanel=20\r\n",
      "[DATA]\r\nOutputPanel=1\r\n[OTHER\r\nInputData=BC\r\n",
      "[DA]TA]\r\nOutputPanel=1\r\n[DATA]]\r\nInputData=BC\r\n",
      "[DATA] ; notes\r\nOutputPanel=1\r\n",
      "OutputPanel=5\r\n[DATA]\r\nInputData=SPEED\r\n",
      "[DATA]\r\nOutputPanel=5\r\n[DATA]\r\nInputData=BC\r\n",
      "[DATA]\r\nInput Data=BC\r\nOutputPanel\r\nOutputPanel=6\r\n",
      "[DATA]\r\n\tOutputPanel\t=\t5\x1A\r\n",
      std::string("[DATA]\r\nInputData=SP\0EED\r\nOutputPanel=5\r\n", 37),
      "\xEF\xBB\xBF" + body,
      "\r\n\xEF\xBB\xBF" + body,
      Utf16(body),
      Utf16(body, true),
      Utf16("[DATA]\rOutputPanel=21\r"),
      Utf16(body).substr(2),  // no mark: not read as UTF-16
      "",
  };
  // Each text is read through both the portable service and the platform's default one, and every
  // result must match, defaults included.
  PortablePlatform portable;
  Platform& win32 = DefaultPlatform();
  const std::string path = Utf8(Path(L"parity.ini"));
  for (const std::string& text : texts) {
    // PrintToString escapes the bytes, so a NUL, the UTF-16 zeros or a stray carriage return show
    // in a failure's trace.
    SCOPED_TRACE(::testing::PrintToString(text));
    WriteBytes(Path(L"parity.ini"), text);
    // The keys asked for carry trailing blanks, as in the padded "develop          =2" text, so
    // both services must also agree on how a key's surrounding spaces are matched.
    for (const char* key : {"develop          ", "OutputPanel      ", "InputData        "}) {
      EXPECT_EQ(portable.ReadProfileInt("DATA", key, -77, path), win32.ReadProfileInt("DATA", key, -77, path)) << key;
      EXPECT_EQ(portable.ReadProfileString("DATA", key, "dflt", path),
                win32.ReadProfileString("DATA", key, "dflt", path))
          << key;
    }
  }
  // A 300-character value checks that both services return a long value the same way, whether they
  // keep it whole or cut it.
  const std::string longValue(300, 'v');
  WriteBytes(Path(L"parity.ini"), "[DATA]\r\nInputData=" + longValue + "\r\n");
  EXPECT_EQ(portable.ReadProfileString("DATA", "InputData", "", path),
            win32.ReadProfileString("DATA", "InputData", "", path));
}

// The plug-in itself reads a settings file saved by Notepad as "Unicode".
TEST_F(WinePluginTest, PluginReadsAUtf16SettingsFile) {
  // The curve 10 x: 42 gives 420 in slot 20 only if the UTF-16 file's keys were read.
  WriteBytes(Path(L"meter.csv"), kTenfoldTable);
  WriteBytes(Path(L"meter.ini"), Utf16("[DATA]\r\nOutputPanel=20\r\nInputData=SPEED\r\n"));
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  EXPECT_EQ(Frame(AtSpeed(42))[20], 420);
}

// ATS.INI is read once, when the library is loaded; a thread attach reads
// only the files beside the DLL.
TEST_F(WinePluginTest, ThreadAttachNeverRereadsAtsIni) {
  WriteBytes(Path(L"meter.csv"), kTenfoldTable);
  WriteBytes(Path(L"ATS.INI"), "[DATA]\r\nOutputPanel=5\r\nInputData=SPEED\r\n");
  // Lacks both keys, so the values from ATS.INI stay in force.
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\ndevelop=0\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  EXPECT_EQ(Frame(AtSpeed(42))[5], 420);
  // ATS.INI now names slot 6 and BC; after the thread start slot 5 must still show 420 and slot 6
  // stay -5.
  WriteBytes(Path(L"ATS.INI"), "[DATA]\r\nOutputPanel=6\r\nInputData=BC\r\n");
  ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
  const auto panel = Frame(AtSpeed(42));
  EXPECT_EQ(panel[5], 420) << "the values read at load stay";
  EXPECT_EQ(panel[6], -5);
}

// In force after load: develop from meter.ini, OutputPanel from meter.ini,
// InputData from ATS.INI. A meter.ini deleted while loaded comes back at the
// next attach holding exactly those, not the defaults nor ATS.INI as it is
// now.
TEST_F(WinePluginTest, DeletedSettingsFileIsCreatedAgainFromTheValuesInForce) {
  WriteBytes(Path(L"meter.csv"), kTenfoldTable);
  WriteBytes(Path(L"ATS.INI"), "[DATA]\r\nOutputPanel=5\r\nInputData=SPEED\r\n");
  // This meter.ini names develop and OutputPanel but not InputData, so SPEED comes from the first
  // ATS.INI.
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\ndevelop=2\r\nOutputPanel=7\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  WriteBytes(Path(L"ATS.INI"), "[DATA]\r\ndevelop=0\r\nOutputPanel=6\r\nInputData=BC\r\n");
  ASSERT_TRUE(DeleteFileW(Path(L"meter.ini").c_str()));
  ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
  EXPECT_EQ(TrimmedLines(ReadBytes(Path(L"meter.ini")).value_or("")),
            (std::vector<std::string>{"[DATA]", "develop=2", "OutputPanel=7", "InputData=SPEED"}));
  // develop=2 counts as developer mode on: key 8 sets the hand-set value to 1, and that value
  // shows in slot 7.
  plugin_.KeyDown(8);
  EXPECT_EQ(Frame(AtSpeed(42))[7], 1) << "developer mode still on";
  // The reloaded file gives only develop=0, so slot 7 and SPEED stay as recreated and the curve
  // shows again: 10 × 42 = 420.
  ASSERT_NO_FATAL_FAILURE(ReloadSettings("develop=0\r\n"));
  EXPECT_EQ(Frame(AtSpeed(42))[7], 420) << "the recreated file is read at the next attach";
}

// The last selected input stays through frames in developer mode and through
// settings that name no input: the slot then shows the curve at it, whatever
// the vehicle state now says.
TEST_F(WinePluginTest, InputValueSurvivesReloadsThatSelectNoInput) {
  WriteBytes(Path(L"meter.csv"), kTenfoldTable);
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=3\r\nInputData=SPEED\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  EXPECT_EQ(Frame(AtSpeed(42))[3], 420);
  ASSERT_NO_FATAL_FAILURE(ReloadSettings("develop=1\r\nOutputPanel=3\r\nInputData=SPEED\r\n"));
  plugin_.KeyDown(8);
  // In developer mode the hand-set value 1 shows whatever the speed is.
  EXPECT_EQ(Frame(AtSpeed(99))[3], 1) << "the hand-set value";
  // XYZ selects no input, so the slot shows the curve at the last input read, 42, even though the
  // speed is now 7.
  ASSERT_NO_FATAL_FAILURE(ReloadSettings("develop=0\r\nOutputPanel=3\r\nInputData=XYZ\r\n"));
  EXPECT_EQ(Frame(AtSpeed(7))[3], 420) << "the curve at 42";
}

TEST_F(WinePluginTest, LowestInt32GoesToTheClipboardWithItsZero) {
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\ndevelop=1\r\nOutputPanel=4\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  // 0 - 2147483 * 1000 - 6 * 100 - 4 * 10 - 8 * 1 = -2147483648
  const std::pair<int32_t, int> presses[] = {{13, 2147483}, {11, 6}, {9, 4}, {7, 8}};
  // 2147483 presses of key 13 make this loop long; it is the only way to reach INT32_MIN with the
  // steps available.
  for (const auto& [key, times] : presses) {
    for (int i = 0; i < times; ++i) plugin_.KeyDown(key);
  }
  // An assertion, since the clipboard check below depends on the value being exactly INT32_MIN.
  ASSERT_EQ(Frame(VehicleState{})[4], INT32_MIN);
  plugin_.KeyDown(0);
  SIZE_T blockSize = 0;
  EXPECT_EQ(ClipboardText(&blockSize), "-2147483648");
  EXPECT_GE(blockSize, 12u) << "eleven characters and the terminating zero";
}

// With developer mode off no key does anything: the clipboard keeps what
// another program put there, and the hand-set value does not move.
TEST_F(WinePluginTest, DeveloperModeOffLeavesTheClipboardAndTheHandSetValue) {
  WriteBytes(Path(L"meter.csv"), kTenfoldTable);
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\ndevelop=0\r\nOutputPanel=4\r\nInputData=SPEED\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  ASSERT_NO_FATAL_FAILURE(PutTextOnClipboard("put there by another program"));
  // Each key pressed one time more than its number: in developer mode the
  // steps would add up to 1111 (once each, they would cancel out).
  for (int32_t key = 0; key <= 15; ++key) {
    for (int32_t press = 0; press <= key; ++press) plugin_.KeyDown(key);
  }
  // The text another program put on the clipboard stays there, so key 0 did not copy anything.
  EXPECT_EQ(ClipboardText(), "put there by another program");
  EXPECT_EQ(Frame(AtSpeed(42))[4], 420);
  // Turning developer mode on only now reveals the hand-set value, which must still be 0 after all
  // the presses.
  ASSERT_NO_FATAL_FAILURE(ReloadSettings("develop=1\r\nOutputPanel=4\r\n"));
  EXPECT_EQ(Frame(AtSpeed(42))[4], 0) << "no key moved the hand-set value";
}

// The exports with nothing to do change nothing a frame could show: not the
// hand-set value, not the panel, not the handles, not the last input.
TEST_F(WinePluginTest, ExportsThatDoNothingChangeNothing) {
  WriteBytes(Path(L"meter.csv"), kTenfoldTable);
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=4\r\nInputData=SPEED\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  EXPECT_EQ(Frame(AtSpeed(42))[4], 420);
  ASSERT_NO_FATAL_FAILURE(ReloadSettings("develop=1\r\nOutputPanel=4\r\nInputData=SPEED\r\n"));
  // Keys 14, 10 and 8 add 1000, 10 and 1, giving 1011, a value none of the calls below takes as an
  // argument.
  for (const int32_t key : {14, 10, 8}) plugin_.KeyDown(key);
  plugin_.SetBrake(5);
  plugin_.SetPower(3);
  plugin_.SetReverser(-1);
  Handles handles{};
  // This panel and these handles are the reference; every later frame must match them whole, with
  // the same fill of -5.
  const auto panel = Frame(AtSpeed(99), -5, &handles);
  ASSERT_EQ(panel[4], 1011);

  // No argument below equals a handle position or the hand-set value, so
  // one taken for either shows.
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"KeyUp",
       [&] {
         for (int32_t key = 0; key <= 15; ++key) plugin_.KeyUp(key);
       }},
      {"HornBlow",
       [&] {
         for (const int32_t horn : {0, 1, 2}) plugin_.HornBlow(horn);
       }},
      {"DoorOpen", [&] { plugin_.DoorOpen(); }},
      {"DoorClose", [&] { plugin_.DoorClose(); }},
      {"SetSignal",
       [&] {
         for (const int32_t signal : {0, 1, 255}) plugin_.SetSignal(signal);
       }},
      {"SetVehicleSpec",
       [&] {
         plugin_.SetVehicleSpec(VehicleSpec{{8, 6, 2, 1, 4}});
       }},
      {"SetBeaconData",
       [&] {
         plugin_.SetBeaconData(BeaconData{{7, 2, 9, 4}});
       }},
      {"Load", [&] { plugin_.Load(); }},
      {"Dispose", [&] { plugin_.Dispose(); }},
  };
  // After each export is called, one frame at the same speed must give the reference panel and
  // handles unchanged.
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    call();
    Handles after{};
    EXPECT_EQ(Frame(AtSpeed(99), -5, &after), panel);
    ExpectSameHandles(after, handles);
  }
  // XYZ selects no input, so 420 is the curve at 42, the input from before developer mode; the
  // frames at 99 and the calls above did not replace it.
  ASSERT_NO_FATAL_FAILURE(ReloadSettings("develop=0\r\nOutputPanel=4\r\nInputData=XYZ\r\n"));
  EXPECT_EQ(Frame(AtSpeed(99))[4], 420) << "the input selected before them";
}

// Whatever the host passes, Initialize sets the hand-set value back to 0 and
// keeps the handle positions and the last input.
TEST_F(WinePluginTest, InitializeWithAnyArgumentResetsOnlyTheHandSetValue) {
  WriteBytes(Path(L"meter.csv"), kTenfoldTable);
  WriteBytes(Path(L"meter.ini"), "[DATA]\r\nOutputPanel=4\r\nInputData=SPEED\r\n");
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  EXPECT_EQ(Frame(AtSpeed(42))[4], 420);
  ASSERT_NO_FATAL_FAILURE(ReloadSettings("develop=1\r\nOutputPanel=4\r\nInputData=SPEED\r\n"));
  plugin_.SetBrake(5);
  plugin_.SetPower(3);
  plugin_.SetReverser(-1);
  // The arguments include 0's neighbours and both int32 extremes; each pass first raises the
  // hand-set value to 1001 again with keys 14 and 8.
  for (const int32_t brake : {1, -1, 8, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(brake);
    for (const int32_t key : {14, 8}) plugin_.KeyDown(key);
    ASSERT_EQ(Frame(AtSpeed(99))[4], 1001);
    plugin_.Initialize(brake);
    Handles handles{};
    EXPECT_EQ(Frame(AtSpeed(99), -5, &handles)[4], 0);
    // The handles must still be brake 5, power 3 and reverser -1, with the constant-speed field at
    // 0.
    ExpectSameHandles(handles, Handles{5, 3, -1, 0});
  }
  // XYZ selects no input, so slot 4 shows the curve at 42, the input read before developer mode:
  // 420.
  ASSERT_NO_FATAL_FAILURE(ReloadSettings("develop=0\r\nOutputPanel=4\r\nInputData=XYZ\r\n"));
  EXPECT_EQ(Frame(AtSpeed(99))[4], 420) << "the last input kept";
}

}  // namespace
}  // namespace meter
