#pragma once

// A train folder read as the simulator and the plug-in read it: ats.cfg names
// the plug-in DLL; that DLL is a meter, or a plug-in loader whose module list
// names meters; each meter reads its settings and table beside it; the panel
// file's needles show the meters' slots. Files in, a report out: nothing here
// touches the file system, so meterctl (which walks a folder) and the dial
// page (which is handed a dropped one) share every rule.
//
// Names in the folder's text files (ats.cfg, a module list, the panel file)
// are bytes in UTF-8 or the system code page. Turning code page 932 into
// UTF-8 is the one service the caller provides (the decoder): the system has
// it, the browser has it, and neither belongs in here. Where a name is valid
// UTF-8 and also decodes as code page 932, both readings are tried, UTF-8
// first; a text with a UTF-8 byte-order mark is read as UTF-8 only.
//
// Names are found as Windows finds them: '\' or '/' between folders, without
// regard to letter case (ASCII letters; where several files differ only in
// case, the first in byte order). "." and ".." keep their meaning; a name
// that leaves the train folder is found only when the caller handed in files
// under "../" for it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/settings_file.h"
#include "meter/meter_state.h"
#include "tools/panel/panel_file.h"

namespace meterctl {

// One file of the train folder: its path relative to the folder, '/' between
// folders, spelled as the file system has it (UTF-8), and its bytes.
struct TrainFile {
  std::string path;
  std::string bytes;
};

// Code page 932 bytes as UTF-8; nothing when they are not valid there.
using CodePage932Decoder = std::function<std::optional<std::string>(std::string_view bytes)>;

// The train folder's plug-in settings file and panel file.
inline constexpr std::string_view kAtsCfgName = "ats.cfg";
inline constexpr std::string_view kPanelFileName = "panel2.cfg";
// The module list the loaders use; another list is recognised by what it
// holds (see ReadTrainFolder).
inline constexpr std::string_view kDefaultModuleListName = "detailmodules.txt";

// What the reader could not find or cannot follow. Each names its files in
// paths (in the order given with each code) so that the page can word it in
// any language; DescribeTrainProblem words it in English.
enum class TrainProblemCode {
  kNoAtsCfg,                // {ats.cfg}: the train folder has none
  kEmptyAtsCfg,             // {ats.cfg}: it names no DLL
  kDllNotFound,             // {ats.cfg, the DLL as named}: nothing in the folder has that name
  kDllOutsideFolder,        // {ats.cfg, the DLL as named}: an absolute path, or one that leaves the folder
  kListedDllNotFound,       // {module list, the DLL as named}
  kListedDllOutsideFolder,  // {module list, the DLL as named}
  kNoMeter,                 // {the DLL, the module lists read}; none read: its folder held no copy
  kNoSettings,              // {meter DLL, the settings file looked for}: the plug-in creates it with defaults
  kNoTable,                 // {meter DLL, the table file looked for}: the plug-in writes 0
  kNoSlot,                  // {meter DLL, its settings file or ""}: OutputPanel names no panel slot
  kNoPanelFile,             // {panel2.cfg}
  kNoNeedle,                // {panel file, each meter DLL}: no needle's Subject is a meter's slot
  kMeterWithoutNeedle,      // {meter DLL, panel file}: no needle shows this meter's slot, though others have one
  kImageNotFound,           // {panel file, the image as named}: the simulator draws nothing for it
};

struct TrainProblem {
  TrainProblemCode code = TrainProblemCode::kNoAtsCfg;
  std::vector<std::string> paths;
  int32_t slot = -1;  // kNoSlot: the OutputPanel in force; kMeterWithoutNeedle: the meter's slot

  friend bool operator==(const TrainProblem&, const TrainProblem&) = default;
};

// What the DLL that ats.cfg names turned out to be.
enum class PluginKind {
  kNone,    // no DLL found
  kMeter,   // a copy of this plug-in
  kLoader,  // not this plug-in, with a module list beside it
  kOther,   // neither: the meters are looked for among the DLLs beside it
};

// A copy of this plug-in that the simulator runs.
struct TrainMeter {
  std::string dll;                      // its path in the folder
  std::optional<std::string> listedBy;  // the module list that names it
  std::string settingsName;             // where the plug-in reads its settings: the DLL's name with .ini
  std::optional<std::string> settings;  // that file as found, in any letter case
  std::string tableName;                // where it reads its table: with .csv
  std::optional<std::string> table;     // that file as found
  meter::MeterConfig config;            // the settings in force and the table's points
  // The line of the settings file that gives each setting (in the order of
  // meter::kSettings); 0 where the default stays.
  std::array<std::size_t, meter::kSettings.size()> settingLines{};
};

// A needle that a meter's slot feeds.
struct TrainNeedle {
  std::size_t meter = 0;   // in TrainFolder::meters
  std::size_t needle = 0;  // in TrainFolder::panel->needles
  int32_t slot = 0;
  std::optional<std::string> daytimeImage;  // the image as found; nothing when it names none or none is found
  std::optional<std::string> nighttimeImage;
};

struct TrainFolder {
  std::optional<std::string> atsCfg;  // as found
  std::string dllAsNamed;             // the DLL path ats.cfg gives, decoded and trimmed
  std::optional<std::string> dll;     // as found
  PluginKind pluginKind = PluginKind::kNone;
  std::vector<std::string> moduleLists;  // the module lists read, in the order read
  std::vector<std::string> foreignDlls;  // listed DLLs that are not this plug-in
  std::vector<TrainMeter> meters;
  std::optional<std::string> panelPath;  // as found
  std::optional<PanelFile> panel;
  std::optional<std::string> backgroundImage;  // the panel's DaytimeImage as found
  std::vector<TrainNeedle> needles;            // by meter, then in file order
  std::vector<TrainProblem> problems;          // in the order found
};

// The folder read as the simulator and the plug-in read it. decode may be
// empty: names are then read as UTF-8 only.
//
// ats.cfg: its first line that is not blank, trimmed of blanks, a UTF-8
// byte-order mark skipped. The DLL it names is a meter when its bytes hold
// this plug-in's FileDescription (IsMeterPlugin), whatever its name. Any other
// DLL may be a plug-in loader: its module lists are the text files in its
// folder named kDefaultModuleListName, and every other .txt file there of
// which each line that is not blank or a comment (';' or '#' first) names a
// .dll; a list's names are relative to its folder (absolute names cannot be
// found in a handed-in folder and are reported). Each listed DLL that is a
// copy of this plug-in is a meter, in list order; others are foreign. Without
// a list, every copy of this plug-in in the DLL's folder is a meter, in name
// order.
//
// A meter's settings are read from its .ini as the portable profile reader
// reads them for the plug-in; the ./ATS.INI the plug-in reads first in the
// simulator's current directory is not read: a handed-in folder has no
// current directory, and the file beside the DLL, which the plug-in creates
// with all three settings, overrides it anyway. The table is merged as the
// plug-in merges it.
TrainFolder ReadTrainFolder(const std::vector<TrainFile>& files, const CodePage932Decoder& decode);

// The file an image name of the folder's panel file means, found as the
// simulator finds it (see FindNeedles in train_folder.cc): nothing when no
// file is there; asNamed is then what the name reads as.
const TrainFile* FindPanelImageFile(const std::vector<TrainFile>& files, const TrainFolder& folder,
                                    std::string_view name, const CodePage932Decoder& decode, std::string& asNamed);

// A file looked up by its path relative to the train folder ('/' between
// folders, "../" leading where it leaves it), letter case aside: its path as
// found, or nothing.
using PathFinder = std::function<std::optional<std::string>(const std::string& path)>;

// The same lookup of a panel file's image name over files that find looks
// up (meterctl's, on the disk): panelFolder is the panel file's folder as
// find takes paths, byteOrderMark whether the panel file starts with one
// (its names are then UTF-8 only). Nothing when no file is there; asNamed is
// then what the name reads as.
std::optional<std::string> FindPanelImage(std::string_view panelFolder, bool byteOrderMark, std::string_view name,
                                          const CodePage932Decoder& decode, const PathFinder& find,
                                          std::string& asNamed);

// Whether the bytes are a copy of this plug-in: its version resource's
// FileDescription, in UTF-16LE, is among them.
bool IsMeterPlugin(std::string_view bytes);

// The Subject of a needle that shows panel slot N: "atsN".
std::string SlotSubject(int32_t slot);
// Whether a needle of that Subject follows the slot's value: it reads the
// slot (ats20, ATS020, ats 20; a Subject that falls back to slot 0 reads
// slot 0), and not one digit of it.
bool ShowsSlot(const PanelSubject& subject, int32_t slot);

// "no-ats-cfg", "dll-not-found", ...: the code as the page names it.
std::string_view TrainProblemName(TrainProblemCode code);

// The problem as one English sentence for meterctl.
std::string DescribeTrainProblem(const TrainProblem& problem);

// The report as JSON for the page:
// {"atsCfg": path|null, "dllAsNamed": text, "dll": path|null,
//  "pluginKind": "none"|"meter"|"loader"|"other",
//  "moduleLists": [path], "foreignDlls": [path],
//  "meters": [{"dll", "listedBy": path|null, "settingsName", "settings": path|null,
//              "tableName", "table": path|null, "develop", "outputPanel", "inputData",
//              "settingLines": [n, n, n], "points": [[key, value]]}],
//  "panelFile": path|null, "backgroundImage": path|null,
//  "needles": [{"meter", "needle", "slot", "line", "subject", "daytimeImage": path|null,
//               "nighttimeImage": path|null}],
//  "problems": [{"code", "paths": [path], "slot": n|null, "text": English}]}
std::string TrainFolderJson(const TrainFolder& folder);

}  // namespace meterctl
