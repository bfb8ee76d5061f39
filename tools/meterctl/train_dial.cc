/*
 * Turns a train folder into a DialRequest for dial. ReadTrainFiles loads the folder's files,
 * skipping large ones of no type that may be needed, and ReadTrainFolder reads them, once more
 * with the files of a DLL folder outside the train folder when ats.cfg names one. The plug-in,
 * meters and needles are listed and the reader's problems warned about; then --meter and --needle
 * choose a needle, and the request gets its paths, joined to the root, its subject, its line and
 * the other meters.
 */
#include "tools/meterctl/train_dial.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <ostream>
#include <string_view>
#include <system_error>

#include "meter/c_text.h"
#include "tools/common/text.h"
#include "tools/meterctl/input_files.h"
#include "tools/meterctl/report.h"
#include "tools/meterctl/system.h"

namespace meterctl {
namespace {

// Paths are UTF-8 in meterctl, on Windows too, where std::filesystem::path
// would read a narrow string in the code page.
std::filesystem::path FileSystemPath(const std::string& path) {
  // A u8string makes the path take the bytes as UTF-8.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// The generic form uses '/', the separator of the relative names the train reader is given.
std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// Matches the extension ignoring case; a file over kLargestOtherFile is read only when this is
// true.
bool MayBeNeeded(std::string_view name) {
  static constexpr std::string_view kExtensions[] = {".dll", ".cfg", ".txt",  ".ini", ".csv", ".bmp",
                                                     ".png", ".jpg", ".jpeg", ".gif", ".webp"};
  return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                     [&](std::string_view extension) { return meter::EndsWithIgnoringCase(name, extension); });
}

std::string DescribeMeter(const TrainMeter& meter) {
  const meter::MeterConfig& config = meter.config;
  std::string text = meter.dll + ", ";
  text += meter::IsPanelSlot(config.outputPanel) ? "slot " + std::to_string(config.outputPanel)
                                                 : "no slot (OutputPanel " + std::to_string(config.outputPanel) + ")";
  text += ", InputData " + Quoted(config.inputData.text());
  text += meter.settings ? ", settings " + *meter.settings : ", no settings file";
  text += meter.table ? ", table " + *meter.table + " (" + std::to_string(config.table.size()) + " point(s))"
                      : ", no table";
  return text;
}

std::string DescribePlugin(const TrainFolder& folder) {
  if (!folder.dll) return "no plug-in DLL found";
  std::string text = (folder.atsCfg ? *folder.atsCfg : std::string(kAtsCfgName)) + " names " + *folder.dll;
  switch (folder.pluginKind) {
    case PluginKind::kMeter: return text + ", a copy of the meter plug-in";
    case PluginKind::kLoader: {
      std::string lists;
      for (const std::string& list : folder.moduleLists) lists += (lists.empty() ? "" : ", ") + list;
      return text + ", a plug-in loader (module list " + lists + ")";
    }
    case PluginKind::kOther: return text + ", not the meter plug-in; the meters are the copies beside it";
    case PluginKind::kNone: break;
  }
  return text;
}

// True when name is the DLL's relative path, its file name after the last '/', or that name
// without ".dll", ignoring case; "plugins/Meter.dll" answers to "meter", "METER.DLL" and
// "plugins/meter.dll".
bool NamesMeter(const TrainMeter& meter, std::string_view name) {
  const std::size_t slash = meter.dll.rfind('/');
  const std::string_view file = std::string_view(meter.dll).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::string_view stem = meter::EndsWithIgnoringCase(file, ".dll") ? file.substr(0, file.size() - 4) : file;
  return meter::EqualsIgnoringCase(meter.dll, name) || meter::EqualsIgnoringCase(file, name) ||
         meter::EqualsIgnoringCase(stem, name);
}

std::string Join(const std::string& root, const std::string& path) {
  return Utf8(FileSystemPath(root) / FileSystemPath(path));
}

// The folder of the DLL ats.cfg names outside the train folder by a relative
// name, when there is such a folder; the name is read as the reader read it.
std::optional<std::string> OutsideDllFolder(const std::string& root, const TrainFolder& folder) {
  const auto outside = std::find_if(folder.problems.begin(), folder.problems.end(), [](const TrainProblem& problem) {
    return problem.code == TrainProblemCode::kDllOutsideFolder;
  });
  if (outside == folder.problems.end()) return std::nullopt;
  std::string name = folder.dllAsNamed;
  // A name starting with a separator or a drive letter is not relative to the train folder.
  if (name.empty() || name.front() == '\\' || name.front() == '/' || (name.size() >= 2 && name[1] == ':')) {
    return std::nullopt;
  }
  std::replace(name.begin(), name.end(), '\\', '/');
  // With root "trains/A" and "../plugins/ats.dll", lexically_normal gives
  // "trains/plugins/ats.dll", and its parent "trains/plugins" is the folder.
  const std::filesystem::path dllFolder =
      (FileSystemPath(root) / FileSystemPath(name)).lexically_normal().parent_path();
  std::error_code error;
  if (!std::filesystem::is_directory(dllFolder, error)) return std::nullopt;
  return Utf8(dllFolder);
}

}  // namespace

// An error while checking counts as no folder.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(FileSystemPath(path), error);
}

// Reads every regular file under root, named relative to it with '/'. A file whose size cannot be
// read is skipped, a file that cannot be read fails the whole read, and so does an error in the
// walk.
std::optional<std::vector<TrainFile>> ReadTrainFiles(const std::string& root, std::string& error) {
  std::vector<TrainFile> files;
  std::error_code walkError;
  const std::filesystem::path base = FileSystemPath(root);
  // The error_code forms never throw; the loop stops at the first walk error, which is reported
  // after it.
  for (std::filesystem::recursive_directory_iterator entry(base, walkError), end; !walkError && entry != end;
       entry.increment(walkError)) {
    std::error_code entryError;
    if (!entry->is_regular_file(entryError)) continue;
    const std::string path = Utf8(entry->path().lexically_relative(base));
    const std::uintmax_t size = entry->file_size(entryError);
    if (entryError || (size > kLargestOtherFile && !MayBeNeeded(path))) continue;
    std::optional<std::string> bytes = ReadInput(Join(root, path), error);
    if (!bytes) return std::nullopt;
    files.push_back({path, std::move(*bytes)});
  }
  if (walkError) {
    error = "cannot read the folder " + root + ": " + walkError.message();
    return std::nullopt;
  }
  return files;
}

std::optional<DialRequest> TrainDialRequest(const std::string& root, const Arguments& args, std::ostream& listing,
                                            std::ostream& err, std::string& error) {
  // Only a panel file takes these options.
  if (args.Has("--table") || args.Has("--settings")) {
    error =
        "dial: a train folder's meters name their own tables and settings; --table and --settings go with a "
        "panel file";
    return std::nullopt;
  }
  std::optional<std::vector<TrainFile>> files = ReadTrainFiles(root, error);
  if (!files) return std::nullopt;
  TrainFolder folder = ReadTrainFolder(*files, DecodeCodePage932);
  // A DLL beside the train folder (ats.cfg naming "..\\plugins\\ats.dll")
  // is there for meterctl, which may read any folder: its folder's files go
  // in under the "../" names the reader resolves such a name to.
  if (const std::optional<std::string> outside = OutsideDllFolder(root, folder)) {
    std::optional<std::vector<TrainFile>> more = ReadTrainFiles(*outside, error);
    if (!more) return std::nullopt;
    // For example "../plugins", so that its files read as "../plugins/ats.dll" and so on.
    const std::string prefix = Utf8(FileSystemPath(*outside).lexically_relative(FileSystemPath(root)));
    for (TrainFile& file : *more) files->push_back({prefix + '/' + file.path, std::move(file.bytes)});
    // Read again, so that the reader sees the outside DLL's files too.
    folder = ReadTrainFolder(*files, DecodeCodePage932);
  }

  Reporter reporter(err);
  for (const TrainProblem& problem : folder.problems) reporter.Warn("", 0, DescribeTrainProblem(problem));
  listing << "train folder " << root << ": " << DescribePlugin(folder) << '\n';
  for (const std::string& dll : folder.foreignDlls) listing << "another plug-in: " << dll << '\n';
  for (std::size_t m = 0; m < folder.meters.size(); ++m) {
    listing << "meter " << m + 1 << ": " << DescribeMeter(folder.meters[m]) << '\n';
    std::size_t number = 0;
    for (const TrainNeedle& needle : folder.needles) {
      if (needle.meter != m) continue;
      const PanelNeedle& panelNeedle = folder.panel->needles[needle.needle];
      listing << "  needle " << ++number << ": " << *folder.panelPath << ':' << panelNeedle.line << " (Subject "
              << panelNeedle.subject.text << ")\n";
    }
  }

  // The first meter --meter names; without --meter, the meter of the first needle, and none when
  // no needle shows a slot.
  std::optional<std::size_t> meter;
  if (const std::optional<std::string> name = args.Value("--meter")) {
    for (std::size_t m = 0; m < folder.meters.size() && !meter; ++m) {
      if (NamesMeter(folder.meters[m], *name)) meter = m;
    }
    if (!meter) {
      error = "dial: no meter of " + root + " is named " + Quoted(*name);
      return std::nullopt;
    }
  } else if (!folder.needles.empty()) {
    meter = folder.needles.front().meter;
  }
  std::vector<const TrainNeedle*> needles;
  for (const TrainNeedle& needle : folder.needles) {
    if (meter && needle.meter == *meter) needles.push_back(&needle);
  }
  if (needles.empty()) {
    error = meter ? "dial: no needle shows the slot of the meter " + folder.meters[*meter].dll
                  : "dial: no needle of " + root + " shows a meter's slot";
    return std::nullopt;
  }
  std::size_t chosen = 0;
  // --needle counts from 1 among the chosen meter's needles, and the whole argument must be the
  // number: with three needles "2" chooses the second, while "0", "4" and "2x" are refused.
  if (const std::optional<std::string> number = args.Value("--needle")) {
    std::size_t n = 0;
    const auto [end, status] = std::from_chars(number->data(), number->data() + number->size(), n);
    if (status != std::errc() || end != number->data() + number->size() || n == 0 || n > needles.size()) {
      error = "dial: --needle " + Quoted(*number) + " is none of the meter " + folder.meters[*meter].dll +
              "'s needles (1-" + std::to_string(needles.size()) + ")";
      return std::nullopt;
    }
    chosen = n - 1;
  }

  const TrainMeter& shown = folder.meters[*meter];
  const TrainNeedle& needle = *needles[chosen];
  DialRequest request;
  request.panelPath = Join(root, *folder.panelPath);
  if (shown.table) request.tablePath = Join(root, *shown.table);
  if (shown.settings) request.settingsPath = Join(root, *shown.settings);
  request.wantedSubject = SlotSubject(needle.slot);
  request.wantedLine = folder.panel->needles[needle.needle].line;
  // Every meter but the shown one goes in with its DLL path and configuration.
  for (std::size_t m = 0; m < folder.meters.size(); ++m) {
    if (m != *meter) request.otherMeters.push_back({Join(root, folder.meters[m].dll), folder.meters[m].config});
  }
  return request;
}

}  // namespace meterctl
