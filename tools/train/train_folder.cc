/*
 * Works out, from a train folder handed in as files in memory, which meter plug-ins it runs and
 * what shows them, and reports the problems found on the way. ReadTrainFolder reads the first
 * non-blank line of the ATS config file as the plug-in DLL. A copy of this plug-in becomes the one
 * meter; any other DLL is searched for meters through its module lists or its folder, and
 * ReadMeter reads each meter's settings and table. The panel file is read last because FindNeedles
 * matches its needles against the meters' OutputPanel. Every name taken from a text file goes
 * through LookUp over FileIndex's case-folded paths.
 */
#include "tools/train/train_folder.h"

#include <algorithm>
#include <utility>

#include "files/table_file.h"
#include "meter/c_text.h"
#include "meter/host_records.h"
#include "platform/platform.h"
#include "plugin/plugin.h"
#include "plugin/version.h"
#include "tools/common/json.h"
#include "tools/common/text.h"
#include "tools/train/settings_check.h"

namespace meterctl {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Folds ASCII letters only: bytes above 0x7F stay as they are, so names in UTF-8 or code page 932
// compare byte for byte apart from ASCII case.
std::string FoldCase(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = meter::ToLowerAscii(c);
  return folded;
}

// Steps sequence by sequence with Utf8SequenceLength and fails at the first byte that starts no
// valid sequence; empty text counts as UTF-8.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    if ((length = Utf8SequenceLength(text, i)) == 0) return false;
  }
  return true;
}

// Trims only blanks and tabs; TextLines has already cut off the line breaks.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The lines of a text file, trimmed, a UTF-8 byte-order mark skipped; CR LF,
// LF and CR each end one. Safe on code page 932 bytes: neither CR nor LF is
// ever the second byte of a character there.
std::vector<std::string_view> TextLines(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // CR LF counts as one break, and a lone CR or LF as another: "a\r\nb" gives two lines, and
    // "a\r\rb" gives three with an empty middle. A final break adds no empty line, since the loop
    // stops when the text runs out.
    const std::size_t end = text.find_first_of("\r\n");
    lines.push_back(Trim(text.substr(0, end)));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + (text.substr(end, 2) == "\r\n" ? 2 : 1));
  }
  return lines;
}

// The ways a name from a text file may be meant: UTF-8 and code page 932,
// whichever the file was saved in, each once.
std::vector<std::string> NameReadings(std::string_view name, bool utf8Only, const CodePage932Decoder& decode) {
  // The UTF-8 reading comes first. The decoded one is added only when decoding is allowed,
  // succeeds and gives something different. Bytes that are neither valid UTF-8 nor decodable give
  // no reading at all.
  std::vector<std::string> readings;
  if (IsUtf8(name)) readings.emplace_back(name);
  if (!utf8Only && decode) {
    if (std::optional<std::string> decoded = decode(name)) {
      if (readings.empty() || readings.front() != *decoded) readings.push_back(std::move(*decoded));
    }
  }
  return readings;
}

// Takes everything before the last '/', or "" for a bare name: "a/b/c.dll" gives "a/b".
std::string FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash));
}

std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A name (UTF-8, '\' or '/' between folders) inside folder as one
// '/'-separated path, "." and ".." resolved; a name that leaves the train
// folder keeps its leading "../". Nothing for an absolute name. Split after
// decoding: in code page 932 the byte of '\' is the second byte of many
// characters.
std::optional<std::string> Resolve(std::string_view folder, std::string_view name) {
  // A leading separator or a drive letter ("C:") makes the name absolute; an empty name also
  // resolves to nothing.
  if (name.empty() || name.front() == '\\' || name.front() == '/' || (name.size() >= 2 && name[1] == ':')) {
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  const auto add = [&](std::string_view text) {
    while (!text.empty()) {
      const std::size_t separator = text.find_first_of("\\/");
      const std::string_view part = text.substr(0, separator);
      // ".." removes the previous part only when that part is a real folder; otherwise it is kept.
      // So folder "a" with "../../x" gives "../x": a is removed, then ".." is kept, then x is
      // added.
      if (part == "..") {
        if (!parts.empty() && parts.back() != "..") {
          parts.pop_back();
        } else {
          parts.push_back(part);
        }
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      text.remove_prefix(separator == std::string_view::npos ? text.size() : separator + 1);
    }
  };
  // The folder goes in first so that ".." in the name can climb out of it.
  add(folder);
  add(name);
  std::string path;
  for (const std::string_view part : parts) {
    if (!path.empty()) path += '/';
    path += part;
  }
  return path;
}

// The handed-in files by their names, letter case aside.
class FileIndex {
 public:
  // Keeps a reference to files, which must outlive the index and every pointer it returns.
  // Handed-in paths are resolved from the root, so "./A\B.dll" is indexed as "a/b.dll"; absolute
  // paths are left out.
  explicit FileIndex(const std::vector<TrainFile>& files) : files_(files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::optional<std::string> path = Resolve("", files[i].path);
      if (path) entries_.push_back({FoldCase(*path), i});
    }
    // By folded name, then by the name itself: of names that differ only in
    // case, the first in byte order is found.
    std::sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
      // For example, "ATS.cfg" and "ats.cfg" fold alike and "ATS.cfg" is found, since upper-case
      // letters come first in byte order.
      return a.folded != b.folded ? a.folded < b.folded : files_[a.file].path < files_[b.file].path;
    });
  }

  const TrainFile* Find(std::string_view path) const {
    // The path must already be in the index's form, '/'-separated with "." and ".." resolved; only
    // its case is folded here. lower_bound lands on the first entry with the folded name, which
    // the sort made the byte-order-first of them.
    const std::string folded = FoldCase(path);
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), folded,
                                     [](const Entry& entry, const std::string& key) { return entry.folded < key; });
    return at != entries_.end() && at->folded == folded ? &files_[at->file] : nullptr;
  }

  // The files directly inside folder, in name order.
  std::vector<const TrainFile*> InFolder(std::string_view folder) const {
    std::vector<const TrainFile*> found;
    // An empty folder means the top of the train folder: names with no '/' at all.
    const std::string prefix = folder.empty() ? std::string() : FoldCase(folder) + '/';
    for (const Entry& entry : entries_) {
      // A match starts with the folder's prefix and has no further '/', so files in subfolders are
      // skipped.
      if (entry.folded.compare(0, prefix.size(), prefix) == 0 &&
          entry.folded.find('/', prefix.size()) == std::string::npos) {
        found.push_back(&files_[entry.file]);
      }
    }
    // The result is re-sorted by the names as handed in, so case now counts: "B.txt" comes before
    // "a.txt".
    std::sort(found.begin(), found.end(), [](const TrainFile* a, const TrainFile* b) { return a->path < b->path; });
    return found;
  }

 private:
  struct Entry {
    std::string folded;
    std::size_t file = 0;
  };
  const std::vector<TrainFile>& files_;
  std::vector<Entry> entries_;
};

// A name from a text file looked up: the file found, else what the name
// reads as and whether it points outside the handed-in folder. Found is what
// find gives: a handed-in file, or the path of a file on a disk.
template <typename Found>
struct NameLookup {
  // Value-initialised, so a miss leaves nullptr or an empty optional.
  Found file{};
  std::string asNamed;  // the first reading (UTF-8, or as decoded); the bytes when none
  bool outside = false;
};

// The one lookup of a name, whatever holds the files: find(path) looks up a
// '/'-separated path relative to the train folder ("../" leading where it
// leaves it), letter case aside.
template <typename Find>
auto LookUpWith(const Find& find, std::string_view folder, std::string_view name, bool utf8Only,
                const CodePage932Decoder& decode, bool bmpToo) {
  // Every reading that stays inside the folder is tried first, then those that leave it, so a file
  // inside wins over one handed in under "../".
  const std::vector<std::string> readings = NameReadings(name, utf8Only, decode);
  NameLookup<decltype(find(std::string()))> lookup;
  lookup.asNamed = readings.empty() ? std::string(name) : readings.front();
  // outside ends up true only when there are readings and each of them is absolute or leaves the
  // folder; a name with no reading is reported as not found.
  bool onlyOutside = !readings.empty();
  for (const std::string& reading : readings) {
    const std::optional<std::string> path = Resolve(folder, reading);
    if (!path || path->starts_with("../")) continue;
    onlyOutside = false;
    if ((lookup.file = find(*path))) return lookup;
    // The simulator tries an image name without an extension with ".bmp".
    if (bmpToo && FileNameOf(*path).find('.') == std::string_view::npos && (lookup.file = find(*path + ".bmp"))) {
      return lookup;
    }
  }
  // Files outside the folder are found only when handed in under "../".
  for (const std::string& reading : readings) {
    const std::optional<std::string> path = Resolve(folder, reading);
    if (path && path->starts_with("../") && (lookup.file = find(*path))) return lookup;
  }
  lookup.outside = onlyOutside;
  return lookup;
}

// Adapts FileIndex::Find to LookUpWith. bmpToo defaults to false, so DLL names are never retried
// with ".bmp".
NameLookup<const TrainFile*> LookUp(const FileIndex& index, std::string_view folder, std::string_view name,
                                    bool utf8Only, const CodePage932Decoder& decode, bool bmpToo = false) {
  return LookUpWith([&](const std::string& path) { return index.Find(path); }, folder, name, utf8Only, decode,
                    bmpToo);
}

// The UTF-16LE bytes of this plug-in's FileDescription and the NUL that ends
// it in the version resource, so that a longer description does not match.
const std::string& DescriptionBytes() {
  // Widens each byte with a zero byte, which is UTF-16LE for an ASCII description, then appends
  // two zero bytes for the UTF-16 NUL; the result is built once, on first use.
  static const std::string bytes = [] {
    std::string utf16;
    for (const char c : std::string_view(METER_PLUGIN_DESCRIPTION)) {
      utf16 += c;
      utf16 += '\0';
    }
    return utf16 + std::string(2, '\0');
  }();
  return bytes;
}

// TextLines trims lines before they reach here, so a ';' or '#' after leading blanks still marks a
// comment.
bool IsModuleListLine(std::string_view line) { return !line.empty() && line.front() != ';' && line.front() != '#'; }

// Whether a .txt file beside the DLL is a module list: the default list
// name, or a text of which each line that is not blank or a comment names a
// DLL.
bool IsModuleList(const TrainFile& file) {
  // The default list name counts whatever the file holds, even nothing. Any other .txt needs at
  // least one listing line, and every listing line must end in ".dll".
  if (meter::EqualsIgnoringCase(FileNameOf(file.path), kDefaultModuleListName)) return true;
  if (!meter::EndsWithIgnoringCase(file.path, ".txt")) return false;
  bool named = false;
  for (const std::string_view line : TextLines(file.bytes)) {
    if (!IsModuleListLine(line)) continue;
    if (!meter::EndsWithIgnoringCase(line, ".dll")) return false;
    named = true;
  }
  return named;
}

// The settings as the plug-in reads them from its file through the profile
// service (the portable reader, as Wine's service reads).
void ReadSettings(const TrainFile& file, TrainMeter& meter) {
  // Only the line numbers of the origins are kept: the file is already meter.settings, and 0 marks
  // a default.
  const SettingsInForce settings = SettingsFromFile(file.path, file.bytes);
  meter.config = settings.config;
  for (std::size_t i = 0; i < meter::kSettings.size(); ++i) meter.settingLines[i] = settings.origins[i].line;
}

TrainMeter ReadMeter(const FileIndex& index, const std::string& dll, std::optional<std::string> listedBy,
                     std::vector<TrainProblem>& problems) {
  TrainMeter meter;
  meter.dll = dll;
  meter.listedBy = std::move(listedBy);
  // The settings file and the table are named after the DLL. When SettingsPathFor or TablePathFor
  // gives no name, the empty name is reported as missing, like an absent file.
  meter.settingsName = meter::SettingsPathFor(dll).value_or(std::string());
  meter.tableName = meter::TablePathFor(dll).value_or(std::string());
  // Settings are read before the table because ReadSettings replaces the whole config, so a table
  // merged first would be lost.
  if (const TrainFile* file = meter.settingsName.empty() ? nullptr : index.Find(meter.settingsName)) {
    meter.settings = file->path;
    ReadSettings(*file, meter);
  } else {
    problems.push_back({TrainProblemCode::kNoSettings, {dll, meter.settingsName}});
  }
  if (const TrainFile* file = meter.tableName.empty() ? nullptr : index.Find(meter.tableName)) {
    meter.table = file->path;
    meter::MergeTableText(file->bytes, meter.config.table);
  } else {
    problems.push_back({TrainProblemCode::kNoTable, {dll, meter.tableName}});
  }
  // Checks the config in force, which holds the defaults when no settings file was found. The
  // problem then carries an empty settings path, and its text names no file to edit.
  if (!meter::IsPanelSlot(meter.config.outputPanel)) {
    problems.push_back(
        {TrainProblemCode::kNoSlot, {dll, meter.settings.value_or(std::string())}, meter.config.outputPanel});
  }
  return meter;
}

// The meters behind a DLL that is not this plug-in: those its module lists
// name, else the copies of this plug-in beside it.
void FindMeters(const FileIndex& index, const TrainFile& dll, const CodePage932Decoder& decode, TrainFolder& folder) {
  const std::string dllFolder = FolderOf(dll.path);
  std::vector<const TrainFile*> lists;
  for (const TrainFile* file : index.InFolder(dllFolder)) {
    if (IsModuleList(*file)) lists.push_back(file);
  }
  // Moves the default list to the front while the others keep their name order, so the meters it
  // names come first and take it as listedBy.
  std::stable_partition(lists.begin(), lists.end(), [](const TrainFile* file) {
    return meter::EqualsIgnoringCase(FileNameOf(file->path), kDefaultModuleListName);
  });
  std::vector<std::pair<std::string, std::optional<std::string>>> meters;  // the DLL, the list naming it
  // A meter DLL named by several lists or lines is kept once, with the first list that named it.
  const auto add = [&](const TrainFile& file, std::optional<std::string> listedBy) {
    if (std::none_of(meters.begin(), meters.end(), [&](const auto& meter) { return meter.first == file.path; })) {
      meters.emplace_back(file.path, std::move(listedBy));
    }
  };
  // Any module list makes the DLL a loader, even when the lists name no meter.
  folder.pluginKind = lists.empty() ? PluginKind::kOther : PluginKind::kLoader;
  for (const TrainFile* list : lists) {
    folder.moduleLists.push_back(list->path);
    // A list starting with a UTF-8 mark is read as UTF-8 only; otherwise each name is also tried
    // in code page 932.
    const bool utf8Only = list->bytes.starts_with(kByteOrderMark);
    for (const std::string_view line : TextLines(list->bytes)) {
      if (!IsModuleListLine(line)) continue;
      const NameLookup listed = LookUp(index, dllFolder, line, utf8Only, decode);
      if (listed.file == nullptr) {
        folder.problems.push_back(
            {listed.outside ? TrainProblemCode::kListedDllOutsideFolder : TrainProblemCode::kListedDllNotFound,
             {list->path, listed.asNamed}});
      } else if (IsMeterPlugin(listed.file->bytes)) {
        add(*listed.file, list->path);
      } else if (std::find(folder.foreignDlls.begin(), folder.foreignDlls.end(), listed.file->path) ==
                 folder.foreignDlls.end()) {
        // Each listed DLL that is not this plug-in is recorded once in foreignDlls.
        folder.foreignDlls.push_back(listed.file->path);
      }
    }
  }
  // Without lists, every .dll beside the loader that carries this plug-in's description counts as
  // a meter, in name order.
  if (lists.empty()) {
    for (const TrainFile* file : index.InFolder(dllFolder)) {
      if (meter::EndsWithIgnoringCase(file->path, ".dll") && IsMeterPlugin(file->bytes)) add(*file, std::nullopt);
    }
  }
  if (meters.empty()) {
    // The problem lists the DLL and then any module lists, which is how DescribeTrainProblem tells
    // the two cases apart.
    TrainProblem problem{TrainProblemCode::kNoMeter, {dll.path}};
    problem.paths.insert(problem.paths.end(), folder.moduleLists.begin(), folder.moduleLists.end());
    folder.problems.push_back(std::move(problem));
  }
  // Meters are read in the order found, so the indices of folder.meters follow that order.
  for (auto& [path, listedBy] : meters) folder.meters.push_back(ReadMeter(index, path, listedBy, folder.problems));
}

// An image the panel file names, found beside it; a problem when it names
// one that is not there.
std::optional<std::string> FindImage(const FileIndex& index, const TrainFolder& folder, std::string_view name,
                                     const CodePage932Decoder& decode, std::vector<TrainProblem>& problems) {
  // An empty name means no image and raises no problem.
  if (name.empty()) return std::nullopt;
  // Requires folder.panelPath and folder.panel to be set. Names are resolved beside the panel
  // file, read as UTF-8 only when the panel file had a byte-order mark, and retried with ".bmp".
  const NameLookup image =
      LookUp(index, FolderOf(*folder.panelPath), name, folder.panel->byteOrderMark, decode, /*bmpToo=*/true);
  if (image.file != nullptr) return image.file->path;
  TrainProblem problem{TrainProblemCode::kImageNotFound, {*folder.panelPath, image.asNamed}};
  // Several needles naming the same missing image give one problem, compared with TrainProblem's
  // ==.
  if (std::find(problems.begin(), problems.end(), problem) == problems.end()) problems.push_back(std::move(problem));
  return std::nullopt;
}

void FindNeedles(const FileIndex& index, const CodePage932Decoder& decode, TrainFolder& folder) {
  const PanelFile& panel = *folder.panel;
  folder.backgroundImage = FindImage(index, folder, panel.background.daytimeImage, decode, folder.problems);
  std::vector<std::size_t> withoutNeedle;
  for (std::size_t m = 0; m < folder.meters.size(); ++m) {
    const int32_t slot = folder.meters[m].config.outputPanel;
    // Meters without a valid slot are skipped and not counted as lacking a needle, because
    // ReadMeter already reported them as kNoSlot.
    if (!meter::IsPanelSlot(slot)) continue;
    const std::size_t before = folder.needles.size();
    for (std::size_t n = 0; n < panel.needles.size(); ++n) {
      const PanelNeedle& needle = panel.needles[n];
      // Each needle whose subject shows the slot is recorded with both indices, so one needle
      // serves every meter that shares its slot.
      if (!ShowsSlot(needle.subject, slot)) continue;
      folder.needles.push_back({m, n, slot, FindImage(index, folder, needle.daytimeImage, decode, folder.problems),
                                FindImage(index, folder, needle.nighttimeImage, decode, folder.problems)});
    }
    if (folder.needles.size() == before) withoutNeedle.push_back(m);
  }
  // With no meter there is nothing to match, and the missing meter is already reported.
  if (folder.meters.empty()) return;
  // When no meter has any needle, one kNoNeedle names every meter instead of one problem per
  // meter.
  if (folder.needles.empty()) {
    TrainProblem problem{TrainProblemCode::kNoNeedle, {*folder.panelPath}};
    for (const TrainMeter& meter : folder.meters) problem.paths.push_back(meter.dll);
    folder.problems.push_back(std::move(problem));
    return;
  }
  for (const std::size_t m : withoutNeedle) {
    folder.problems.push_back({TrainProblemCode::kMeterWithoutNeedle,
                               {folder.meters[m].dll, *folder.panelPath},
                               folder.meters[m].config.outputPanel});
  }
}

std::string PathOrNull(const std::optional<std::string>& path) { return JsonStringOrNull(path); }

}  // namespace

const TrainFile* FindPanelImageFile(const std::vector<TrainFile>& files, const TrainFolder& folder,
                                    std::string_view name, const CodePage932Decoder& decode, std::string& asNamed) {
  // Builds a fresh FileIndex on each call. Without a panel path, a parsed panel or a name, it
  // returns nullptr and leaves asNamed as it was.
  if (!folder.panelPath || !folder.panel || name.empty()) return nullptr;
  const FileIndex index(files);
  const NameLookup image =
      LookUp(index, FolderOf(*folder.panelPath), name, folder.panel->byteOrderMark, decode, /*bmpToo=*/true);
  asNamed = image.asNamed;
  return image.file;
}

std::optional<std::string> FindPanelImage(std::string_view panelFolder, bool byteOrderMark, std::string_view name,
                                          const CodePage932Decoder& decode, const PathFinder& find,
                                          std::string& asNamed) {
  if (name.empty()) return std::nullopt;
  // Runs the same lookup over the caller's find, so files need not be held in memory; asNamed is
  // left as it was for an empty name.
  const NameLookup image = LookUpWith(find, panelFolder, name, byteOrderMark, decode, /*bmpToo=*/true);
  asNamed = image.asNamed;
  return image.file;
}

// A DLL is taken for this plug-in when its bytes hold the description anywhere, together with its
// terminating NUL.
bool IsMeterPlugin(std::string_view bytes) { return bytes.find(DescriptionBytes()) != std::string_view::npos; }

// Slot 20 gives "ats20".
std::string SlotSubject(int32_t slot) { return "ats" + std::to_string(slot); }

// A subject with digit set does not show the slot, even when its slot number matches.
bool ShowsSlot(const PanelSubject& subject, int32_t slot) { return subject.slot == slot && !subject.digit; }

TrainFolder ReadTrainFolder(const std::vector<TrainFile>& files, const CodePage932Decoder& decode) {
  const FileIndex index(files);
  TrainFolder folder;

  const TrainFile* atsCfg = index.Find(kAtsCfgName);
  if (atsCfg == nullptr) {
    folder.problems.push_back({TrainProblemCode::kNoAtsCfg, {std::string(kAtsCfgName)}});
  } else {
    folder.atsCfg = atsCfg->path;
    std::string_view named;
    // Only the first non-blank line counts; its trimmed text is the DLL name, resolved from the
    // top of the train folder.
    for (const std::string_view line : TextLines(atsCfg->bytes)) {
      if (!line.empty()) {
        named = line;
        break;
      }
    }
    if (named.empty()) {
      folder.problems.push_back({TrainProblemCode::kEmptyAtsCfg, {atsCfg->path}});
    } else {
      const NameLookup dll = LookUp(index, "", named, atsCfg->bytes.starts_with(kByteOrderMark), decode);
      folder.dllAsNamed = dll.asNamed;
      if (dll.file == nullptr) {
        folder.problems.push_back({dll.outside ? TrainProblemCode::kDllOutsideFolder : TrainProblemCode::kDllNotFound,
                                   {atsCfg->path, dll.asNamed}});
      } else {
        folder.dll = dll.file->path;
        if (IsMeterPlugin(dll.file->bytes)) {
          folder.pluginKind = PluginKind::kMeter;
          folder.meters.push_back(ReadMeter(index, dll.file->path, std::nullopt, folder.problems));
        } else {
          FindMeters(index, *dll.file, decode, folder);
        }
      }
    }
  }

  // The panel file is read even when no DLL or meter was found, so the background image is still
  // checked; only a missing panel file ends the reading early.
  const TrainFile* panel = index.Find(kPanelFileName);
  if (panel == nullptr) {
    folder.problems.push_back({TrainProblemCode::kNoPanelFile, {std::string(kPanelFileName)}});
    return folder;
  }
  folder.panelPath = panel->path;
  folder.panel = ReadPanelFile(panel->bytes);
  FindNeedles(index, decode, folder);
  return folder;
}

std::string_view TrainProblemName(TrainProblemCode code) {
  // Gives stable names for the JSON output; a value outside the enum gives "unknown".
  switch (code) {
    case TrainProblemCode::kNoAtsCfg: return "no-ats-cfg";
    case TrainProblemCode::kEmptyAtsCfg: return "empty-ats-cfg";
    case TrainProblemCode::kDllNotFound: return "dll-not-found";
    case TrainProblemCode::kDllOutsideFolder: return "dll-outside-folder";
    case TrainProblemCode::kListedDllNotFound: return "listed-dll-not-found";
    case TrainProblemCode::kListedDllOutsideFolder: return "listed-dll-outside-folder";
    case TrainProblemCode::kNoMeter: return "no-meter";
    case TrainProblemCode::kNoSettings: return "no-settings";
    case TrainProblemCode::kNoTable: return "no-table";
    case TrainProblemCode::kNoSlot: return "no-slot";
    case TrainProblemCode::kNoPanelFile: return "no-panel-file";
    case TrainProblemCode::kNoNeedle: return "no-needle";
    case TrainProblemCode::kMeterWithoutNeedle: return "meter-without-needle";
    case TrainProblemCode::kImageNotFound: return "image-not-found";
  }
  return "unknown";
}

std::string DescribeTrainProblem(const TrainProblem& problem) {
  const std::vector<std::string>& p = problem.paths;
  // path(i) gives "" past the end, so a problem built with fewer paths still formats.
  const auto path = [&](std::size_t i) { return i < p.size() ? p[i] : std::string(); };
  // Joins the paths from index from onward: with ["x", "a", "b", "c"], list(1) gives "a, b and c".
  const auto list = [&](std::size_t from) {
    std::string text;
    for (std::size_t i = from; i < p.size(); ++i) text += (i == from ? "" : i + 1 == p.size() ? " and " : ", ") + p[i];
    return text;
  };
  const std::string slot = std::to_string(problem.slot);
  switch (problem.code) {
    case TrainProblemCode::kNoAtsCfg:
      return "the train folder has no " + path(0) + " (in any letter case), the file that names the plug-in DLL";
    case TrainProblemCode::kEmptyAtsCfg:
      return path(0) + " names no plug-in DLL: its first line that is not blank should be the DLL's path";
    case TrainProblemCode::kDllNotFound:
      return path(0) + " names the plug-in DLL " + Quoted(path(1)) +
             ", and the train folder holds no file of that name (in any letter case)";
    case TrainProblemCode::kDllOutsideFolder:
      return path(0) + " names the plug-in DLL " + Quoted(path(1)) + ", outside the train folder, which cannot be read";
    case TrainProblemCode::kListedDllNotFound:
      return "the module list " + path(0) + " names " + Quoted(path(1)) +
             ", and no file of that name is there (in any letter case)";
    case TrainProblemCode::kListedDllOutsideFolder:
      return "the module list " + path(0) + " names " + Quoted(path(1)) +
             ", outside the train folder, which cannot be read";
    case TrainProblemCode::kNoMeter:
      // More than one path means module lists follow the DLL, as FindMeters builds it.
      return p.size() > 1
                 ? "no meter: " + path(0) + " is not the meter plug-in, and " + list(1) + " names no copy of it"
                 : "no meter: " + path(0) +
                       " is not the meter plug-in, has no module list beside it, and no DLL in its folder "
                       "is a copy of the meter plug-in";
    case TrainProblemCode::kNoSettings:
      return "the meter " + path(0) + " has no settings file " + path(1) +
             ": the plug-in creates it with the defaults, which feed no panel slot";
    case TrainProblemCode::kNoTable:
      return "the meter " + path(0) + " has no table " + path(1) + ": the plug-in writes 0 to its slot";
    case TrainProblemCode::kNoSlot:
      // path(1) is the settings file, or empty when none was found, and in that case the advice is
      // left out.
      return "the meter " + path(0) + " has OutputPanel " + slot + ", no panel slot (0-" +
             std::to_string(meter::kHostArraySize - 1) + "), so no needle follows it" +
             (path(1).empty() ? std::string() : "; set OutputPanel in " + path(1));
    case TrainProblemCode::kNoPanelFile:
      return "the train folder has no " + path(0) + " (in any letter case), the panel file that draws the needles";
    case TrainProblemCode::kNoNeedle:
      return "no [Needle] of " + path(0) + " shows the slot of " + list(1) +
             " (its Subject would be atsN, N the meter's OutputPanel)";
    case TrainProblemCode::kMeterWithoutNeedle:
      return "no [Needle] of " + path(1) + " shows the slot of the meter " + path(0) + " (Subject " +
             SlotSubject(problem.slot) + ")";
    case TrainProblemCode::kImageNotFound:
      return path(0) + " names the image " + Quoted(path(1)) +
             ", and no file of that name is beside it (in any letter case): the simulator draws nothing for it";
  }
  return std::string(TrainProblemName(problem.code));
}

std::string TrainFolderJson(const TrainFolder& folder) {
  const auto strings = [](const std::vector<std::string>& texts) {
    std::vector<std::string> items;
    for (const std::string& text : texts) items.push_back(JsonString(text));
    return JsonArray(items);
  };
  std::vector<std::string> meters;
  for (const TrainMeter& meter : folder.meters) {
    std::vector<std::string> lines;
    // Lists the setting lines in kSettings order, with 0 for a setting left at its default.
    for (const std::size_t line : meter.settingLines) lines.push_back(JsonWhole(static_cast<long long>(line)));
    std::vector<std::string> points;
    const meter::CalibrationTable& table = meter.config.table;
    // Writes each calibration point as a pair of key and value, in the table's order.
    for (std::size_t i = 0; i < table.size(); ++i) points.push_back(JsonPair(table.keys()[i], table.values()[i]));
    meters.push_back(JsonObject({
        {"dll", JsonString(meter.dll)},
        {"listedBy", PathOrNull(meter.listedBy)},
        {"settingsName", JsonString(meter.settingsName)},
        {"settings", PathOrNull(meter.settings)},
        {"tableName", JsonString(meter.tableName)},
        {"table", PathOrNull(meter.table)},
        {"develop", JsonWhole(meter.config.developMode)},
        {"outputPanel", JsonWhole(meter.config.outputPanel)},
        {"inputData", JsonString(meter.config.inputData.text())},
        {"settingLines", JsonArray(lines)},
        {"points", JsonArray(points)},
    }));
  }
  std::vector<std::string> needles;
  for (const TrainNeedle& needle : folder.needles) {
    // needle.needle indexes the panel's needles. FindNeedles records needles only after the panel
    // is read, so folder.panel is set whenever needles is not empty.
    const PanelNeedle& panelNeedle = folder.panel->needles[needle.needle];
    needles.push_back(JsonObject({
        {"meter", JsonWhole(static_cast<long long>(needle.meter))},
        {"needle", JsonWhole(static_cast<long long>(needle.needle))},
        {"slot", JsonWhole(needle.slot)},
        {"line", JsonWhole(static_cast<long long>(panelNeedle.line))},
        {"subject", JsonString(panelNeedle.subject.text)},
        {"daytimeImage", PathOrNull(needle.daytimeImage)},
        {"nighttimeImage", PathOrNull(needle.nighttimeImage)},
    }));
  }
  std::vector<std::string> problems;
  for (const TrainProblem& problem : folder.problems) {
    // Only these two codes carry a slot; the others write a JSON null.
    const bool slotted =
        problem.code == TrainProblemCode::kNoSlot || problem.code == TrainProblemCode::kMeterWithoutNeedle;
    problems.push_back(JsonObject({
        {"code", JsonString(TrainProblemName(problem.code))},
        {"paths", strings(problem.paths)},
        {"slot", slotted ? JsonWhole(problem.slot) : "null"},
        {"text", JsonString(DescribeTrainProblem(problem))},
    }));
  }
  // Indexed by the PluginKind value, so this order must follow the enum's.
  static constexpr std::string_view kKinds[] = {"none", "meter", "loader", "other"};
  return JsonObject({
      {"atsCfg", PathOrNull(folder.atsCfg)},
      {"dllAsNamed", JsonString(folder.dllAsNamed)},
      {"dll", PathOrNull(folder.dll)},
      {"pluginKind", JsonString(kKinds[static_cast<std::size_t>(folder.pluginKind)])},
      {"moduleLists", strings(folder.moduleLists)},
      {"foreignDlls", strings(folder.foreignDlls)},
      {"meters", JsonArray(meters)},
      {"panelFile", PathOrNull(folder.panelPath)},
      {"backgroundImage", PathOrNull(folder.backgroundImage)},
      {"needles", JsonArray(needles)},
      {"problems", JsonArray(problems)},
  });
}

}  // namespace meterctl
