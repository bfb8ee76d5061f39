/*
 * Tests how ReadTrainFolder turns a train folder's files, plus an optional decoder for
 * code-page-932 names, into a TrainFolder report. The report holds the DLL that ats.cfg names, the
 * plug-in kind, the meters that run with their settings, table and slot, the panel needles each
 * slot feeds, and a list of problems. Most tests build folders in memory with TrainFolderBuilder,
 * and LoaderFolder is the shared loader setup that cases change file by file. TrainDialTest writes
 * that folder to disk and runs meterctl dial on it. It checks the summary, the refusals,
 * ReadTrainFiles, and that the page's embedded data equals what MakeTrainDialPage builds from the
 * same files.
 */
#include "tools/train/train_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/meterctl_fixture.h"
#include "tests/train_folder_fixture.h"
#include "tools/meterctl/system.h"
#include "tools/meterctl/train_dial.h"
#include "tools/train/dial_page.h"

namespace meterctl {
// Problems in failure messages: the code's name and the paths.
void PrintTo(const TrainProblem& problem, std::ostream* out) {
  *out << TrainProblemName(problem.code) << " slot " << problem.slot;
  // Each path is quoted, so an empty path, such as the settings path of a kNoSlot problem for
  // defaults, still shows in a failure message as "" instead of vanishing.
  for (const std::string& path : problem.paths) *out << " \"" << path << '"';
}
}  // namespace meterctl

namespace meter {
namespace {

using meterctl::PluginKind;
using meterctl::ReadTrainFolder;
using meterctl::TrainFolder;
using meterctl::TrainProblem;
using Code = meterctl::TrainProblemCode;

// The meters' DLL paths in folder.meters order, so one vector comparison checks both which meters
// run and the order they were found in.
std::vector<std::string> MeterDlls(const TrainFolder& folder) {
  std::vector<std::string> dlls;
  for (const meterctl::TrainMeter& meter : folder.meters) dlls.push_back(meter.dll);
  return dlls;
}

// Problems as their sentences, so a failing expectation prints readable text; an empty vector
// means the folder has no problems.
std::vector<std::string> ProblemTexts(const TrainFolder& folder) {
  std::vector<std::string> texts;
  for (const TrainProblem& problem : folder.problems) texts.push_back(meterctl::DescribeTrainProblem(problem));
  return texts;
}

TEST(TrainFolderTest, ADirectMeterWithItsSettingsTableAndNeedle) {
  // ats.cfg's first line that is not blank, trimmed, after a byte-order
  // mark; every name in another letter case than the file's.
  const TrainFolder folder = ReadTrainFolder(TrainFolderBuilder::DirectMeter()
                                                 .Add("ats.cfg", "\xEF\xBB\xBF \r\n  METER.Dll \t\r\nother.dll\r\n")
                                                 .Remove("meter.ini")
                                                 .Add("Meter.INI", MeterSettings(20))
                                                 .Add("panel2.cfg", PanelWithNeedles({"ATS20"}, "PANEL.bmp", "Needle"))
                                                 .Files(),
                                             {});
  // atsCfg is the ats.cfg file that was found; dllAsNamed keeps the name as ats.cfg spells it,
  // while dll is the path of the file actually present, matched in any letter case.
  EXPECT_EQ(folder.atsCfg, "ats.cfg");
  EXPECT_EQ(folder.dllAsNamed, "METER.Dll");
  EXPECT_EQ(folder.dll, "meter.dll");
  EXPECT_EQ(folder.pluginKind, PluginKind::kMeter);
  ASSERT_EQ(folder.meters.size(), 1u);
  const meterctl::TrainMeter& meter = folder.meters[0];
  EXPECT_EQ(meter.dll, "meter.dll");
  // The meter is the DLL ats.cfg names directly, so no module list names it.
  EXPECT_EQ(meter.listedBy, std::nullopt);
  // settingsName is the name derived from the DLL, and settings is the file that matched it
  // regardless of case, here Meter.INI.
  EXPECT_EQ(meter.settingsName, "meter.ini");
  EXPECT_EQ(meter.settings, "Meter.INI");
  EXPECT_EQ(meter.table, "meter.csv");
  EXPECT_EQ(meter.config.outputPanel, 20);
  EXPECT_EQ(meter.config.inputData.text(), "SPEED");
  EXPECT_EQ(meter.settingLines, (std::array<std::size_t, 3>{2, 3, 4}));
  ASSERT_EQ(meter.config.table.size(), 2u);
  // DirectMeter's table holds two points, (0,0) and (100,200), so the second value is 200.
  EXPECT_EQ(meter.config.table.values()[1], 200);
  EXPECT_EQ(folder.panelPath, "panel2.cfg");
  // The panel names PANEL.bmp, and the report gives the file that exists, panel.bmp.
  EXPECT_EQ(folder.backgroundImage, "panel.bmp");
  ASSERT_EQ(folder.needles.size(), 1u);
  EXPECT_EQ(folder.needles[0].meter, 0u);
  EXPECT_EQ(folder.needles[0].needle, 0u);
  EXPECT_EQ(folder.needles[0].slot, 20);
  // The panel names the image "Needle" with no extension, and it resolves to needle.bmp; no night
  // image is named, so that one stays empty.
  EXPECT_EQ(folder.needles[0].daytimeImage, "needle.bmp");
  EXPECT_EQ(folder.needles[0].nighttimeImage, std::nullopt);
  EXPECT_EQ(ProblemTexts(folder), std::vector<std::string>{});
}

// A needle follows a meter's slot when its Subject reads that slot as the
// simulator reads it (leading zeros, blanks, a number that falls back to
// slot 0), and not one digit of it.
TEST(TrainFolderTest, NeedlesFollowASlotAsTheSimulatorReadsTheirSubjects) {
  // One slot to try and the panel needles, by index into subjects, that it should feed.
  struct Case {
    int slot;
    std::vector<std::size_t> needles;  // of the panel's needles, those the meter's slot feeds
  };
  const std::vector<std::string> subjects = {"ats020", "ATS 20", "ats20d1", "ats2", "ats[x]", "ats0", "ats 2 0"};
  // For slot 20, needles 0 ("ats020") and 1 ("ATS 20") match. For slot 2 only "ats2" matches. For
  // slot 0, "ats[x]", "ats0" and "ats 2 0" match. "ats20d1" feeds none of these slots, and slot 21
  // feeds nothing.
  const Case cases[] = {{20, {0, 1}}, {2, {3}}, {0, {4, 5, 6}}, {21, {}}};
  for (const Case& c : cases) {
    const TrainFolder folder = ReadTrainFolder(TrainFolderBuilder::DirectMeter()
                                                   .Add("meter.ini", MeterSettings(c.slot))
                                                   .Add("panel2.cfg", PanelWithNeedles(subjects))
                                                   .Files(),
                                               {});
    std::vector<std::size_t> fed;
    // folder.needles holds only needles that some meter feeds; the test collects their panel
    // indices in order.
    for (const meterctl::TrainNeedle& needle : folder.needles) fed.push_back(needle.needle);
    EXPECT_EQ(fed, c.needles) << "slot " << c.slot;
  }
}

// ats.cfg names Plugins\Loader.dll in another case and with a backslash. DetailModules.txt has
// comment lines, a blank line, two meter copies (one in a subfolder), a foreign plug-in and a name
// with no file. unlisted.dll is a meter copy the list leaves out. The panel's needles 0, 1 and 2
// read slots 22, 21 and 20.
TrainFolderBuilder LoaderFolder() {
  TrainFolderBuilder folder;
  folder.Add("ats.cfg", "Plugins\\Loader.dll")
      .Add("plugins/loader.dll", LoaderDll())
      .Add("plugins/DetailModules.txt",
           "; the meters\r\n# and a foreign plug-in\r\n\r\n  speed.dll\r\nsub\\Ammeter.dll\r\nforeign.dll\r\n"
           "missing.dll\r\n")
      .Add("plugins/speed.dll", MeterDll())
      .Add("plugins/speed.ini", MeterSettings(20))
      .Add("plugins/speed.csv", "0,0\n")
      .Add("plugins/sub/ammeter.dll", MeterDll())
      .Add("plugins/sub/ammeter.ini", MeterSettings(21, "AM"))
      .Add("plugins/sub/ammeter.csv", "0,0\n")
      .Add("plugins/foreign.dll", FakeDll("another plug-in"))
      .Add("plugins/unlisted.dll", MeterDll())
      .Add("plugins/unlisted.ini", MeterSettings(22))
      .Add("plugins/unlisted.csv", "0,0\n")
      .Add("panel2.cfg", PanelWithNeedles({"ats22", "ats21", "ats20"}))
      .Add("panel.bmp", TinyBmp())
      .Add("needle.bmp", TinyBmp());
  return folder;
}

TEST(TrainFolderTest, ALoaderListsRenamedCopiesAmongOtherPlugins) {
  // An empty decoder means names are used as the files' bytes.
  const TrainFolder folder = ReadTrainFolder(LoaderFolder().Files(), {});
  EXPECT_EQ(folder.dll, "plugins/loader.dll");
  EXPECT_EQ(folder.pluginKind, PluginKind::kLoader);
  EXPECT_EQ(folder.moduleLists, std::vector<std::string>{"plugins/DetailModules.txt"});
  // In list order; a copy the list does not name does not run.
  EXPECT_EQ(MeterDlls(folder), (std::vector<std::string>{"plugins/speed.dll", "plugins/sub/ammeter.dll"}));
  // The list names sub\Ammeter.dll, and it matches plugins/sub/ammeter.dll regardless of case and
  // separator.
  EXPECT_EQ(folder.meters[1].listedBy, "plugins/DetailModules.txt");
  EXPECT_EQ(folder.meters[1].settings, "plugins/sub/ammeter.ini");
  EXPECT_EQ(folder.meters[1].config.inputData.text(), "AM");
  // foreign.dll is listed but is not a meter, so it is reported apart and runs no needle.
  EXPECT_EQ(folder.foreignDlls, std::vector<std::string>{"plugins/foreign.dll"});
  ASSERT_EQ(folder.needles.size(), 2u);
  EXPECT_EQ(folder.needles[0].meter, 0u);
  // speed.dll has slot 20, which feeds panel needle 2. The needle for slot 22 (index 0) stays
  // unfed because unlisted.dll does not run.
  EXPECT_EQ(folder.needles[0].needle, 2u);
  EXPECT_EQ(folder.needles[1].meter, 1u);
  EXPECT_EQ(folder.needles[1].needle, 1u);
  EXPECT_EQ(folder.needles[1].slot, 21);
  // missing.dll is the only problem. The list's other entries all name files that exist.
  EXPECT_EQ(folder.problems,
            (std::vector<TrainProblem>{{Code::kListedDllNotFound, {"plugins/DetailModules.txt", "missing.dll"}}}));
}

TEST(TrainFolderTest, WhereTheMetersBehindAnotherDllAreLookedFor) {
  struct Case {
    const char* name;
    std::function<void(TrainFolderBuilder&)> change;
    PluginKind kind;
    std::vector<std::string> meters;
    std::vector<TrainProblem> problems;
  };
  // Drops the usual list, so the loader's meters must be found some other way.
  const auto noList = [](TrainFolderBuilder& folder) { folder.Remove("plugins/DetailModules.txt"); };
  // Case 1 finds a list by its content, not its name: modules.txt qualifies, while readme.txt's
  // sentence does not. Case 2 has no list, so only plugins/speed.dll and plugins/unlisted.dll are
  // meters, and plugins/sub/ammeter.dll is skipped. Case 3 removes both, which leaves kNoMeter
  // naming only the loader. Case 4 gets no duplicate problem for FOREIGN.DLL.
  const Case cases[] = {
      {"a list of another name, recognised by what it holds; prose is no list",
       [&](TrainFolderBuilder& folder) {
         noList(folder);
         folder.Add("plugins/modules.txt", "# mine\nsub/ammeter.dll\n")
             .Add("plugins/readme.txt", "speed.dll is fine\n");
       },
       PluginKind::kLoader,
       {"plugins/sub/ammeter.dll"},
       {}},
      {"no list: every copy in the DLL's folder, in name order, none below it",
       noList,
       PluginKind::kOther,
       {"plugins/speed.dll", "plugins/unlisted.dll"},
       {}},
      {"no list and no copy",
       [&](TrainFolderBuilder& folder) {
         noList(folder);
         folder.Remove("plugins/speed.dll").Remove("plugins/unlisted.dll");
       },
       PluginKind::kOther,
       {},
       {{Code::kNoMeter, {"plugins/loader.dll"}}}},
      {"a list naming no copy; names given twice and absolute ones",
       [](TrainFolderBuilder& folder) {
         folder.Add("plugins/DetailModules.txt", "foreign.dll\nFOREIGN.DLL\nC:\\meters\\speed.dll\n..\\..\\x.dll\n");
       },
       PluginKind::kLoader,
       {},
       {{Code::kListedDllOutsideFolder, {"plugins/DetailModules.txt", "C:\\meters\\speed.dll"}},
        {Code::kListedDllOutsideFolder, {"plugins/DetailModules.txt", "..\\..\\x.dll"}},
        {Code::kNoMeter, {"plugins/loader.dll", "plugins/DetailModules.txt"}}}},
      {"a copy named twice runs once",
       [](TrainFolderBuilder& folder) { folder.Add("plugins/DetailModules.txt", "speed.dll\n.\\SPEED.dll\n"); },
       PluginKind::kLoader,
       {"plugins/speed.dll"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh LoaderFolder whose list names only the two meters, so
    // missing.dll adds no problem unless a case brings it back.
    TrainFolderBuilder builder = LoaderFolder();
    builder.Add("plugins/DetailModules.txt", "speed.dll\nsub\\ammeter.dll\n");
    // The case then removes or overwrites files on top of that base.
    c.change(builder);
    const TrainFolder folder = ReadTrainFolder(builder.Files(), {});
    EXPECT_EQ(folder.pluginKind, c.kind);
    EXPECT_EQ(MeterDlls(folder), c.meters);
    EXPECT_EQ(folder.problems, c.problems);
  }
}

TEST(TrainFolderTest, SaysWhatItCannotFind) {
  struct Case {
    const char* name;
    TrainFolderBuilder folder;
    std::vector<TrainProblem> problems;
  };
  // A lambda, so each case gets its own unchanged DirectMeter folder.
  const auto direct = [] { return TrainFolderBuilder::DirectMeter(); };
  // The third field of a problem is the slot: -1 where default settings give no OutputPanel, and
  // the out-of-range 256 as read. Two needles both naming the missing "needle" give one problem,
  // not two. The loader case drops missing.dll from the list and moves ammeter to slot 23, which
  // no needle reads, so only that meter is reported.
  const Case cases[] = {
      {"no ats.cfg", direct().Remove("ats.cfg"), {{Code::kNoAtsCfg, {"ats.cfg"}}}},
      {"an ats.cfg of blanks", direct().Add("ats.cfg", " \r\n\t\r\n"), {{Code::kEmptyAtsCfg, {"ats.cfg"}}}},
      {"a DLL that is not there",
       direct().Add("ats.cfg", "plugins\\meter.dll"),
       {{Code::kDllNotFound, {"ats.cfg", "plugins\\meter.dll"}}}},
      {"a DLL outside the folder",
       direct().Add("ats.cfg", "..\\shared\\meter.dll"),
       {{Code::kDllOutsideFolder, {"ats.cfg", "..\\shared\\meter.dll"}}}},
      {"a DLL at an absolute path",
       direct().Add("ats.cfg", "C:\\meters\\meter.dll"),
       {{Code::kDllOutsideFolder, {"ats.cfg", "C:\\meters\\meter.dll"}}}},
      {"a DLL that is neither a meter nor a loader of one",
       direct().Add("meter.dll", LoaderDll()),
       {{Code::kNoMeter, {"meter.dll"}}}},
      {"no table", direct().Remove("meter.csv"), {{Code::kNoTable, {"meter.dll", "meter.csv"}}}},
      {"no settings: the defaults feed no slot",
       direct().Remove("meter.ini"),
       {{Code::kNoSettings, {"meter.dll", "meter.ini"}},
        {Code::kNoSlot, {"meter.dll", ""}, -1},
        {Code::kNoNeedle, {"panel2.cfg", "meter.dll"}}}},
      {"an OutputPanel beyond the slots",
       direct().Add("meter.ini", MeterSettings(256)),
       {{Code::kNoSlot, {"meter.dll", "meter.ini"}, 256}, {Code::kNoNeedle, {"panel2.cfg", "meter.dll"}}}},
      {"no panel file", direct().Remove("panel2.cfg"), {{Code::kNoPanelFile, {"panel2.cfg"}}}},
      {"no needle on the slot",
       direct().Add("panel2.cfg", PanelWithNeedles({"ats21", "ats200"})),
       {{Code::kNoNeedle, {"panel2.cfg", "meter.dll"}}}},
      {"a meter without a needle while another has one",
       LoaderFolder()
           .Add("plugins/DetailModules.txt", "speed.dll\nsub\\ammeter.dll")
           .Add("plugins/sub/ammeter.ini", MeterSettings(23)),
       {{Code::kMeterWithoutNeedle, {"plugins/sub/ammeter.dll", "panel2.cfg"}, 23}}},
      {"images that are not there, each said once",
       direct().Remove("needle.bmp").Remove("panel.bmp").Add("panel2.cfg", PanelWithNeedles({"ats20", "ats20"})),
       {{Code::kImageNotFound, {"panel2.cfg", "panel.bmp"}}, {Code::kImageNotFound, {"panel2.cfg", "needle"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the problem list is compared; the rest of the report is checked by the other tests.
    const TrainFolder folder = ReadTrainFolder(c.folder.Files(), {});
    EXPECT_EQ(folder.problems, c.problems);
  }
}

TEST(TrainFolderTest, CodePage932NamesAreDecodedBeforeTheyAreSplit) {
  // 計器\meter.dll and 画像\表: the second byte of 表 is the byte of '\'.
  const std::string dllName = "\x8C\x76\x8A\xED\\meter.dll";
  const std::string imageName = "\x89\xE6\x91\x9C\\\x95\x5C";
  TrainFolderBuilder builder = TrainFolderBuilder::DirectMeter();
  // The meter files move into a folder whose name is UTF-8, so they can only be found through the
  // decoded name.
  builder.Remove("meter.dll").Remove("meter.ini").Remove("meter.csv").Remove("needle.bmp");
  builder.Add("ats.cfg", dllName + "\r\n")
      .Add("計器/Meter.DLL", MeterDll())
      .Add("計器/meter.ini", MeterSettings(20))
      .Add("計器/meter.csv", "0,0\n")
      .Add("panel2.cfg", PanelWithNeedles({"ats20"}, "panel.bmp", imageName))
      .Add("画像/表.bmp", TinyBmp());
  // The fake decoder answers only these two exact byte strings.
  const auto decode = FakeDecoder({{dllName, "計器\\meter.dll"}, {imageName, "画像\\表"}});

  const TrainFolder folder = ReadTrainFolder(builder.Files(), decode);
  // The decoded backslash name resolves, regardless of case, to the stored file with '/'
  // separators.
  EXPECT_EQ(folder.dll, "計器/Meter.DLL");
  EXPECT_EQ(MeterDlls(folder), std::vector<std::string>{"計器/Meter.DLL"});
  ASSERT_EQ(folder.needles.size(), 1u);
  EXPECT_EQ(folder.needles[0].daytimeImage, "画像/表.bmp");
  EXPECT_EQ(ProblemTexts(folder), std::vector<std::string>{});

  // Without a decoder the names are the file's bytes, and name nothing.
  const TrainFolder undecoded = ReadTrainFolder(builder.Files(), {});
  // Undecoded, the raw bytes name no file, so the DLL is reported not found and nothing after it
  // is read.
  EXPECT_EQ(undecoded.problems, (std::vector<TrainProblem>{{Code::kDllNotFound, {"ats.cfg", dllName}}}));

  // A text with a UTF-8 byte-order mark is UTF-8 for certain: no decoding.
  int decoded = 0;
  // Both texts now start with a UTF-8 byte-order mark and hold the names already in UTF-8.
  builder.Add("ats.cfg", "\xEF\xBB\xBF計器\\meter.dll")
      .Add("panel2.cfg", "\xEF\xBB\xBF" + PanelWithNeedles({"ats20"}, "panel.bmp", "画像\\表"));
  const TrainFolder utf8 = ReadTrainFolder(builder.Files(), [&](std::string_view) -> std::optional<std::string> {
    ++decoded;
    return std::nullopt;
  });
  EXPECT_EQ(utf8.dll, "計器/Meter.DLL");
  ASSERT_EQ(utf8.needles.size(), 1u);
  EXPECT_EQ(utf8.needles[0].daytimeImage, "画像/表.bmp");
  // No call reached the decoder, yet both names resolved.
  EXPECT_EQ(decoded, 0);
}

TEST(TrainFolderTest, RecognisesThePluginByItsDescriptionAlone) {
  // The description the plug-in carries, given by the build.
  const std::string description = METER_PLUGIN_DESCRIPTION;
  struct Case {
    const char* name;
    std::string bytes;
    bool meter;
  };
  // A match is the description in UTF-16LE followed by a two-byte terminator, even with no header
  // before it. A longer string that only starts with it, the same text in 8-bit characters, and
  // empty input do not match.
  const Case cases[] = {
      {"this plug-in", MeterDll(), true},
      {"the description at the very end", Utf16Le(description) + std::string(2, '\0'), true},
      {"another plug-in", LoaderDll(), false},
      {"a description that only starts the same", FakeDll(description + " (beta)"), false},
      {"the description in 8-bit text", "MZ" + description + '\0', false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(meterctl::IsMeterPlugin(c.bytes), c.meter);
  }
}

TEST(TrainFolderTest, SettingsAndTableAsThePluginReadsThem) {
  struct Case {
    const char* name;
    std::string ini;
    int32_t outputPanel;
    std::string input;
    std::array<std::size_t, 3> lines;
  };
  const Case cases[] = {
      {"quotes removed, hexadecimal, any case of the section", "[data]\nOutputPanel = \"0x14\"\n", 20, "AM", {0, 2, 0}},
      {"an empty value keeps the default", "[DATA]\nOutputPanel=\nInputData=\n", -1, "", {0, 0, 3}},
      {"the first section and its first key",
       "[OTHER]\nOutputPanel=5\n[DATA]\nOutputPanel=7\nOutputPanel=9\n[DATA]\n"
       "InputData=BP\n",
       7,
       "AM",
       {0, 4, 0}},
      {"UTF-16", "\xFF\xFE" + Utf16Le("[DATA]\r\ndevelop=1\r\nInputData=BC\r\n"), -1, "BC", {2, 0, 3}},
      {"a value cut as the service cuts it",
       "[DATA]\nInputData=" + std::string(300, 'x'),
       -1,
       std::string(255, 'x'),
       {0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only meter.ini changes; DirectMeter supplies the DLL, table and panel.
    const TrainFolder folder = ReadTrainFolder(TrainFolderBuilder::DirectMeter().Add("meter.ini", c.ini).Files(), {});
    ASSERT_EQ(folder.meters.size(), 1u);
    const meterctl::TrainMeter& meter = folder.meters[0];
    EXPECT_EQ(meter.config.outputPanel, c.outputPanel);
    EXPECT_EQ(meter.config.inputData.text(), c.input);
    EXPECT_EQ(meter.settingLines, c.lines);
  }

  // Later points of a key win; a header and a comment give none.
  const TrainFolder folder = ReadTrainFolder(
      TrainFolderBuilder::DirectMeter().Add("meter.csv", "# km/h,value\n10,1\n20,5\n10,2\n").Files(), {});
  const meter::CalibrationTable& table = folder.meters[0].config.table;
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.keys()[0], 10);
  EXPECT_EQ(table.values()[0], 2);
}

TEST(TrainFolderTest, TheReportAsJson) {
  // With needle.bmp removed, the needle's day image is null and the report has exactly one
  // problem.
  const TrainFolder folder = ReadTrainFolder(TrainFolderBuilder::DirectMeter().Remove("needle.bmp").Files(), {});
  EXPECT_EQ(
      meterctl::TrainFolderJson(folder),
      R"({"atsCfg":"ats.cfg","dllAsNamed":"meter.dll","dll":"meter.dll","pluginKind":"meter",)"
      R"("moduleLists":[],"foreignDlls":[],)"
      R"("meters":[{"dll":"meter.dll","listedBy":null,"settingsName":"meter.ini","settings":"meter.ini",)"
      R"("tableName":"meter.csv","table":"meter.csv","develop":0,"outputPanel":20,"inputData":"SPEED",)"
      R"("settingLines":[2,3,4],"points":[[0,0],[100,200]]}],)"
      R"("panelFile":"panel2.cfg","backgroundImage":"panel.bmp",)"
      R"("needles":[{"meter":0,"needle":0,"slot":20,"line":4,"subject":"ats20","daytimeImage":null,"nighttimeImage":null}],)"
      R"("problems":[{"code":"image-not-found","paths":["panel2.cfg","needle"],"slot":null,)"
      R"("text":"panel2.cfg names the image \"needle\", and no file of that name is beside it (in any letter )"
      R"(case): the simulator draws nothing for it"}]})");
}

TEST(TrainFolderTest, EveryProblemHasANameAndASentenceNamingItsFiles) {
  std::set<std::string_view> names;
  // Walks every code from 0 to kImageNotFound, which relies on the codes being consecutive and
  // kImageNotFound being last.
  for (int code = 0; code <= static_cast<int>(Code::kImageNotFound); ++code) {
    // Two distinct paths and slot 7, so the text shows which paths a sentence names.
    const TrainProblem problem{static_cast<Code>(code), {"first.x", "second.y"}, 7};
    const std::string_view name = meterctl::TrainProblemName(problem.code);
    SCOPED_TRACE(name);
    // "unknown" is what a code with no name would give; every code here must have its own name.
    EXPECT_NE(name, "unknown");
    names.insert(name);
    const std::string text = meterctl::DescribeTrainProblem(problem);
    EXPECT_NE(text.find("first.x"), std::string::npos) << text;
    // One-file problems name that file alone.
    const bool oneFile =
        problem.code == Code::kNoAtsCfg || problem.code == Code::kEmptyAtsCfg || problem.code == Code::kNoPanelFile;
    // Every other code's sentence must also name the second path.
    EXPECT_EQ(text.find("second.y") != std::string::npos, !oneFile) << text;
  }
  // As many distinct names as codes, so no two codes share a name.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(Code::kImageNotFound) + 1);
}

// meterctl dial on a train folder: what it found, and the page for the meter
// and needle asked for, from that meter's own files.
class TrainDialTest : public MeterctlFolderTest {
 protected:
  // The fixture's folder gets the loader folder under train/. speed.csv has two points, and the
  // panel has a second ats20 needle, so speed has two needles (panel indices 2 and 3). A large
  // sound file is added as well.
  void SetUp() override {
    MeterctlFolderTest::SetUp();
    LoaderFolder()
        .Add("plugins/speed.csv", "0,0\n100,200\n")
        .Add("panel2.cfg", PanelWithNeedles({"ats22", "ats21", "ats20", "ats20"}))
        .Add("sound/long.wav", std::string(kLargestWav, '\0'))
        .WriteTo(folder_.path() / "train");
  }
  // 1 << 20 is 1,048,576, so the WAV is 1,048,577 zero bytes; ReadsTheFilesAReaderMayNeed checks
  // that ReadTrainFiles leaves it out.
  static constexpr std::size_t kLargestWav = (1 << 20) + 1;
};

TEST_F(TrainDialTest, ListsWhatItFoundAndShowsTheNeedleAskedFor) {
  struct Case {
    std::vector<std::string> options;
    std::string shown;  // the summary's needle
    std::string table;  // in the page's data
  };
  const Case cases[] = {
      {{}, "train/panel2.cfg:14 (Subject ats20)", R"("tablePath":"train/plugins/speed.csv")"},
      {{"--needle", "2"}, "train/panel2.cfg:19 (Subject ats20)", R"("tablePath":"train/plugins/speed.csv")"},
      {{"--meter", "AMMETER"}, "train/panel2.cfg:9 (Subject ats21)", R"("tablePath":"train/plugins/sub/ammeter.csv")"},
      {{"--meter", "plugins/sub/ammeter.dll"}, "train/panel2.cfg:9 (Subject ats21)", "ammeter.csv"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dial", "train", "-o", "dial.html"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // With no options the last argument is "dial.html"; otherwise it is the option value that
    // tells the cases apart.
    SCOPED_TRACE(args.back());
    const MeterctlResult result = Run(args);
    // The missing.dll list problem only warns; dial still succeeds.
    ASSERT_EQ(result.status, 0) << result.err;
    // The summary is the same whichever needle is shown. Meter and needle numbers are 1-based, and
    // panel lines are from the file.
    EXPECT_NE(result.out.find("train folder train: ats.cfg names plugins/loader.dll, a plug-in loader (module list "
                              "plugins/DetailModules.txt)\n"
                              "another plug-in: plugins/foreign.dll\n"
                              "meter 1: plugins/speed.dll, slot 20, InputData \"SPEED\", settings plugins/speed.ini, "
                              "table plugins/speed.csv (2 point(s))\n"
                              "  needle 1: panel2.cfg:14 (Subject ats20)\n"
                              "  needle 2: panel2.cfg:19 (Subject ats20)\n"
                              "meter 2: plugins/sub/ammeter.dll, slot 21"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("the needle at " + c.shown), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("warning: the module list plugins/DetailModules.txt names \"missing.dll\""),
              std::string::npos)
        << result.err;
    // The page's data gives the table path with the folder argument in front, e.g.
    // train/plugins/speed.csv.
    EXPECT_NE(folder_.Read("dial.html").find(c.table), std::string::npos);
  }
}

TEST_F(TrainDialTest, RefusesWhatItCannotShow) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // A lone panel file beside train, for the case that passes --meter with a panel file instead of
  // a folder.
  folder_.Write("panel.cfg", "[Needle]\nSubject = ats20\n");
  // speed has two needles, so 3 is out of the 1-2 range. unlisted.dll is not a meter because the
  // list does not name it. --table belongs only with a panel file.
  const Case cases[] = {
      {{"dial", "train", "--meter", "brake"}, "no meter of train is named \"brake\""},
      {{"dial", "train", "--needle", "3"}, "--needle \"3\" is none of the meter plugins/speed.dll's needles (1-2)"},
      {{"dial", "train", "--meter", "unlisted"}, "no meter of train is named \"unlisted\""},
      {{"dial", "train", "--table", "t.csv"}, "--table and --settings go with a panel file"},
      {{"dial", "panel.cfg", "--meter", "speed"}, "--meter chooses among a train folder's meters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    const MeterctlResult result = Run(c.args);
    // Each refusal exits with status 2 and writes no page.
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_FALSE(folder_.Exists("dial.html"));
  }
}

TEST_F(TrainDialTest, ReadsADllBesideTheTrainFolder) {
  // ats.cfg names ..\shared\METER.dll, and the three meter files then move to that sibling folder.
  TrainFolderBuilder::DirectMeter().Add("ats.cfg", "..\\shared\\METER.dll\r\n").WriteTo(folder_.path() / "own");
  std::filesystem::create_directories(folder_.path() / "shared");
  for (const std::string name : {"meter.dll", "meter.ini", "meter.csv"}) {
    std::filesystem::rename(folder_.path() / "own" / name, folder_.path() / "shared" / name);
  }
  const MeterctlResult result = Run({"dial", "own", "-o", "dial.html"});
  ASSERT_EQ(result.status, 0) << result.err;
  // From disk the DLL beside the folder is read with no warning and shown in lower case as the
  // file is named. The in-memory report gives kDllOutsideFolder for such a path.
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("train folder own: ats.cfg names ../shared/meter.dll, a copy of the meter plug-in\n"
                            "meter 1: ../shared/meter.dll, slot 20"),
            std::string::npos)
      << result.out;
  // The table path keeps the folder argument and the relative step, own/../shared/meter.csv.
  EXPECT_NE(folder_.Read("dial.html").find(R"("tablePath":"own/../shared/meter.csv")"), std::string::npos);
}

TEST_F(TrainDialTest, ReadsTheFilesAReaderMayNeed) {
  std::string error;
  // Paths come back relative to the folder, e.g. plugins/sub/ammeter.dll.
  const std::optional<std::vector<meterctl::TrainFile>> files = meterctl::ReadTrainFiles("train", error);
  ASSERT_TRUE(files) << error;
  std::set<std::string> paths;
  for (const meterctl::TrainFile& file : *files) paths.insert(file.path);
  EXPECT_TRUE(paths.count("plugins/sub/ammeter.dll"));
  EXPECT_TRUE(paths.count("needle.bmp"));
  EXPECT_FALSE(paths.count("sound/long.wav"));
  // A folder that does not exist gives no file list.
  EXPECT_FALSE(meterctl::ReadTrainFiles("no such folder", error));
}

// The page by itself makes its data from the files of a dropped folder
// (MakeTrainDialPage, in its core); meterctl dial from the files it reads.
// The same folder gives the same data for every needle, and no data for a
// needle the folder does not have.
TEST_F(TrainDialTest, TheFilesOfTheFolderMakeTheDataMeterctlWrites) {
  std::string error;
  const std::optional<std::vector<meterctl::TrainFile>> files = meterctl::ReadTrainFiles("train", error);
  ASSERT_TRUE(files) << error;
  // The same files and decoder that dial uses.
  const meterctl::TrainFolder folder = meterctl::ReadTrainFolder(*files, meterctl::DecodeCodePage932);
  const std::vector<std::vector<std::string>> options = {
      {"--meter", "speed", "--needle", "1"}, {"--meter", "speed", "--needle", "2"}, {"--meter", "ammeter"}};
  // Three needles are fed: speed's two ats20 needles and ammeter's ats21. The options pick each
  // one in the order folder.needles holds them, so index i matches options[i].
  ASSERT_EQ(folder.needles.size(), options.size());
  for (std::size_t needle = 0; needle < options.size(); ++needle) {
    SCOPED_TRACE(needle);
    std::vector<std::string> args = {"dial", "train", "-o", "dial.html"};
    args.insert(args.end(), options[needle].begin(), options[needle].end());
    const MeterctlResult result = Run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string page = folder_.Read("dial.html");
    const std::string start = R"(<script type="application/json" id="dial-data">)";
    // The embedded data lies between the JSON script tag and the next </script>.
    const std::size_t from = page.find(start) + start.size();
    const std::string written = page.substr(from, page.find("</script>", from) - from);
    // Built from the in-memory files, the data must equal byte for byte what dial wrote for the
    // same needle.
    const std::optional<meterctl::DialPage> made =
        meterctl::MakeTrainDialPage(*files, folder, needle, "train", meterctl::DecodeCodePage932, error);
    ASSERT_TRUE(made) << error;
    EXPECT_EQ(made->data, written);
    // The other meter plays in a run with its own slot, input and table.
    const std::string other = needle < 2 ? R"("otherMeters":[{"dll":"train/plugins/sub/ammeter.dll","outputPanel":21,)"
                                         : R"("otherMeters":[{"dll":"train/plugins/speed.dll","outputPanel":20,)";
    EXPECT_NE(written.find(other), std::string::npos) << written.substr(0, 400);
  }
  // Index 3 equals the needle count, so it is one past the last needle and makes no page.
  EXPECT_FALSE(
      meterctl::MakeTrainDialPage(*files, folder, options.size(), "train", meterctl::DecodeCodePage932, error));
  EXPECT_EQ(error, "dial: the train folder has no such needle");
}

}  // namespace
}  // namespace meter
