// Where the plug-in finds its files when the DLL's folder has a name the
// system code page cannot spell, or a path too long for the module name
// area. The test program runs once under each code page that ctest starts it
// with (wine takes the code page from the locale); every case runs in each.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/distinct_vehicle.h"
#include "tests/windows/wine_plugin_fixture.h"

namespace meter {
namespace {

// Wine takes the code page from the locale's name, but keeps file names
// beyond ASCII only when the C library knows that locale and it is a UTF-8
// one; otherwise every case below fails for reasons of the set-up, not of
// the plug-in. ctest names the code page each run is for.
TEST_F(WinePluginTest, LocaleOfThisRunGivesItsCodePageAndKeepsFileNames) {
  const char* expected = std::getenv("METER_EXPECTED_ACP");
  if (expected != nullptr) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
  }
  const std::wstring name = L"\u00E9\u30E1\uACC4\U0001F686";  // é メ 계 🚆
  WriteBytes(Path(name), "kept");
  EXPECT_EQ(ReadBytes(Path(name)), "kept");
  EXPECT_EQ(Listing(folder_), (std::vector<std::wstring>{L"meter.dll", name}))
      << "file names beyond ASCII are lost: the locale is not a UTF-8 one the C library knows";
}

// A letter of the running code page beyond ASCII, for setting values: é in
// 1252, メ (two bytes) in 932.
std::string CodePageLetter() { return GetACP() == 932 ? "\x83\x81" : "\xE9"; }

// Another curve than kTenfoldTable: a hundred times the input.
constexpr char kHundredfoldTable[] = "0,0\r\n100,10000\r\n";

struct FolderCase {
  const char* id;
  const wchar_t* name;       // the folder the DLL is installed in
  const wchar_t* lookAlike;  // a folder beside it that a look-alike spelling names, or null
  bool spelledBy1252;
  bool spelledBy932;
};

void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.id; }

class WineFolderNameTest : public WinePluginTest, public ::testing::WithParamInterface<FolderCase> {};

// Installed in the case's folder, with ATS.INI giving values other than the
// defaults: the plug-in reads its own table, creates meter.ini beside itself
// with the bytes it writes in a plain ASCII folder, reads edits to it at a
// thread attach, and touches nothing outside its folder, a look-alike folder
// beside it least of all.
TEST_P(WineFolderNameTest, ReadsAndCreatesOnlyItsOwnFiles) {
  const FolderCase& c = GetParam();
  const std::string letter = CodePageLetter();
  const std::string atsIni = "[DATA]\r\nOutputPanel=12\r\nInputData=SPEED " + letter + "\r\n";

  // What the 8-bit route writes: the fixture's first folder is plain ASCII.
  WriteBytes(Path(L"meter.csv"), kTenfoldTable);
  WriteBytes(Path(L"ATS.INI"), atsIni);
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  ASSERT_EQ(Frame(DistinctVehicle())[12], 305);
  const std::optional<std::string> reference = ReadBytes(Path(L"meter.ini"));
  ASSERT_TRUE(reference.has_value());
  ASSERT_EQ(TrimmedLines(*reference),
            (std::vector<std::string>{"[DATA]", "develop=0", "OutputPanel=12", "InputData=SPEED " + letter}));

  if (GetACP() == 1252 || GetACP() == 932) {
    ASSERT_EQ(SpelledByCodePage(c.name), GetACP() == 1252 ? c.spelledBy1252 : c.spelledBy932)
        << "the folder name does not take the route the case was written for";
  }
  ASSERT_NO_FATAL_FAILURE(InstallInNewFolder(c.name));
  std::vector<std::wstring> besideIt = {c.name};
  const std::wstring lookAlike = c.lookAlike != nullptr ? root_ + L"\\" + c.lookAlike : std::wstring();
  if (c.lookAlike != nullptr) {
    ASSERT_TRUE(CreateDirectoryW(lookAlike.c_str(), nullptr));
    WriteBytes(lookAlike + L"\\meter.csv", kHundredfoldTable);
    besideIt.push_back(c.lookAlike);
    std::sort(besideIt.begin(), besideIt.end());
  }
  WriteBytes(Path(L"meter.csv"), kTenfoldTable);
  WriteBytes(Path(L"ATS.INI"), atsIni);
  ASSERT_NO_FATAL_FAILURE(LoadPlugin());
  EXPECT_EQ(Frame(DistinctVehicle())[12], 305) << "its own table (the look-alike's gives 3050)";
  EXPECT_EQ(ReadBytes(Path(L"meter.ini")), reference) << "meter.ini created beside the DLL";

  ASSERT_NO_FATAL_FAILURE(ReloadSettings("OutputPanel=20\r\nInputData=BC " + letter + "\r\n"));
  const auto panel = Frame(DistinctVehicle());
  EXPECT_EQ(panel[20], 30) << "the edited meter.ini, read at a thread attach";
  EXPECT_EQ(panel[12], -5);
  // The value comes back as it was read: created anew, the file holds it.
  ASSERT_TRUE(DeleteFileW(Path(L"meter.ini").c_str()));
  ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
  EXPECT_EQ(TrimmedLines(ReadBytes(Path(L"meter.ini")).value_or("")),
            (std::vector<std::string>{"[DATA]", "develop=0", "OutputPanel=20", "InputData=BC " + letter}));

  EXPECT_EQ(Listing(root_), besideIt) << "nothing created beside the folder";
  if (c.lookAlike != nullptr) {
    EXPECT_EQ(Listing(lookAlike), std::vector<std::wstring>{L"meter.csv"});
    EXPECT_EQ(ReadBytes(lookAlike + L"\\meter.csv"), kHundredfoldTable);
  }
}

// Each name is spelled by one of the two code pages and not by the other,
// or by neither; a look-alike is what a best-fit conversion would make of it
// under the code page that lacks a letter.
INSTANTIATE_TEST_SUITE_P(Folders, WineFolderNameTest,
                         ::testing::Values(
                             // メーター
                             FolderCase{"Japanese", L"\u30E1\u30FC\u30BF\u30FC", nullptr, false, true},
                             // ソフト表: in 932 the second byte of ソ and of 表 is 0x5C, a backslash.
                             FolderCase{"TrailByteBackslash", L"\u30BD\u30D5\u30C8\u8868", nullptr, false, true},
                             // Cab Ω: 1252 has only the look-alike O; 932 spells Ω.
                             FolderCase{"GreekOmega", L"Cab \u03A9", L"Cab O", false, true},
                             // Café: 1252 spells é; 932 has only the look-alike e.
                             FolderCase{"AccentedE", L"Caf\u00E9", L"Cafe", true, false},
                             // Cab µ (micro sign): 1252 spells it; 932 has only the look-alike
                             // Greek μ, which it spells, so the look-alike is a name it can open.
                             FolderCase{"MicroSign", L"Cab \u00B5", L"Cab \u03BC", true, false},
                             // 계기: Korean, in neither.
                             FolderCase{"Korean", L"\uACC4\uAE30", nullptr, false, false},
                             // Cab 🚆: beyond 16 bits, a surrogate pair in the wide name.
                             FolderCase{"SurrogatePair", L"Cab \U0001F686", nullptr, false, false}),
                         [](const ::testing::TestParamInfo<FolderCase>& folder) {
                           return std::string(folder.param.id);
                         });

// The module name area holds 259 characters and a zero: a longer path comes
// back cut, and a cut path names other files, so the plug-in reads nothing
// beside itself and creates nothing (ATS.INI, read at load, still gives the
// slot; with an empty table it shows 0). Every file a cut path could name is
// there to be read. Each length is tried through a folder the code page
// spells and through one it cannot spell (Korean, in neither 1252 nor 932).
TEST_F(WinePluginTest, ModulePathLongerThan259CharactersReadsNothing) {
  struct Case {
    std::size_t length;  // of the DLL's full path
    const wchar_t* dllName;
    bool readsItsFiles;
  };
  const Case cases[] = {
      {259, L"meter.dll", true},
      {260, L"meter.dll", false},      // cut to ...\meter.dl, which names mete.csv
      {263, L"meter.dll.dll", false},  // cut to ...\meter.dll: meter.csv, meter.ini
  };
  for (const bool spelled : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.length << (spelled ? " spelled" : " not spelled"));
      ASSERT_NO_FATAL_FAILURE(InstallInNewFolder());
      // Folder names below the root that give the path its length.
      const std::wstring dllName = c.dllName;
      std::wstring chain = (spelled ? L"length" : L"\uACC4\uAE30") + std::to_wstring(c.length);
      const auto pathLength = [&] { return root_.size() + 1 + chain.size() + 1 + dllName.size(); };
      ASSERT_LT(pathLength(), c.length);
      while (pathLength() < c.length) {
        const std::size_t room = c.length - pathLength();
        chain += room == 1 ? std::wstring(1, L'x') : L"\\" + std::wstring(std::min<std::size_t>(room - 1, 100), L'x');
      }
      ASSERT_NO_FATAL_FAILURE(InstallBelowRoot(chain, dllName));
      ASSERT_EQ(Path(dllName).size(), c.length);
      ASSERT_EQ(SpelledByCodePage(Path(dllName)), spelled);
      for (const wchar_t* table : {L"meter.csv", L"mete.csv", L"meter.dll.csv"}) {
        WriteBytes(Path(table), kTenfoldTable);
      }
      WriteBytes(Path(L"ATS.INI"), "[DATA]\r\nOutputPanel=12\r\nInputData=SPEED\r\n");
      std::vector<std::wstring> files = Listing(folder_);
      if (c.readsItsFiles) files.push_back(L"meter.ini");
      std::sort(files.begin(), files.end());

      ASSERT_NO_FATAL_FAILURE(LoadPlugin());
      EXPECT_EQ(Frame(DistinctVehicle())[12], c.readsItsFiles ? 305 : 0);
      ASSERT_NO_FATAL_FAILURE(StartAndJoinThread());
      EXPECT_EQ(Frame(DistinctVehicle())[12], c.readsItsFiles ? 305 : 0) << "after a thread attach";
      EXPECT_EQ(Listing(folder_), files);
    }
  }
}

}  // namespace
}  // namespace meter
