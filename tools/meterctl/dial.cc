// meterctl dial: one self-contained page that shows the panel's needle as
// the cab draws it, fed through the plug-in's own curve, and turns clicks on
// the scale marks into table points. This side reads the panel file, the
// settings, the table and the images and hands them to the page as JSON.

#include "tools/meterctl/dial.h"

#include <algorithm>
#include <array>
#include <ostream>
#include <utility>
#include <vector>

#include "files/table_file.h"
#include "meter/c_text.h"
#include "meter/host_records.h"
#include "meter/input_source.h"
#include "plugin/version.h"
#include "tools/common/base64.h"
#include "tools/common/json.h"
#include "tools/common/numbers.h"
#include "tools/common/text.h"
#include "tools/dial/page_assets.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/input_files.h"
#include "tools/meterctl/report.h"
#include "tools/meterctl/settings_report.h"
#include "tools/meterctl/system.h"
#include "tools/meterctl/table_warnings.h"
#include "tools/meterctl/train_dial.h"
#include "tools/panel/image_header.h"
#include "tools/panel/panel_file.h"
#include "tools/train/train_folder.h"

namespace meterctl {
namespace {

// A path relative to the panel file's folder, '/' between folders, split
// for FindBesideIgnoringCase.
std::vector<std::string> PathParts(std::string_view path) {
  std::vector<std::string> parts;
  // Splits at each '/': "img/Needle.png" gives {"img", "Needle.png"}. A doubled slash yields an
  // empty part, and a trailing slash adds none, because the loop stops once the view is empty.
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    parts.emplace_back(path.substr(0, slash));
    // With no slash left, the rest was the last part, so all of it is removed.
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
  }
  return parts;
}

}  // namespace

// Reads the panel file, then the settings, then the table if one was named, stopping at the first
// failure with error set. The page is then made from these texts plus an image lookup, and the
// files read are put at the front of its input list.
std::optional<DialPage> GatherDialPage(const DialRequest& request, std::string& error) {
  DialSources sources;
  sources.panelPath = request.panelPath;
  sources.tablePath = request.tablePath;
  sources.settingsPath = request.settingsPath;
  sources.wantedSubject = request.wantedSubject;
  sources.wantedLine = request.wantedLine;
  sources.otherMeters = request.otherMeters;
  std::optional<std::string> panelText = ReadInput(request.panelPath, error);
  if (!panelText) return std::nullopt;
  sources.panelText = std::move(*panelText);
  std::optional<SettingsInForce> settings = ReadSettingsWithOrigins(request.settingsPath, error);
  if (!settings) return std::nullopt;
  sources.settings = std::move(*settings);
  if (request.tablePath) {
    std::optional<std::string> tableText = ReadInput(*request.tablePath, error);
    if (!tableText) return std::nullopt;
    sources.tableText = std::move(*tableText);
  }
  // Images are found by the train folder reader's one lookup, here over
  // the files on the disk beside the panel file.
  const bool byteOrderMark = ReadPanelFile(sources.panelText).byteOrderMark;
  const PathFinder onDisk = [&](const std::string& path) {
    return FindBesideIgnoringCase(request.panelPath, PathParts(path));
  };
  // The lambdas capture locals by reference. This works because sources, which stores findImage,
  // is itself local to this call and goes away with it.
  sources.findImage = [&](std::string_view name, bool& missing, std::string& why) -> std::optional<ImageFile> {
    std::string asNamed;
    const std::optional<std::string> path =
        FindPanelImage("", byteOrderMark, name, DecodeCodePage932, onDisk, asNamed);
    // Set apart from why, so that an image not found at all can be told from one found but
    // unreadable; in the second case why holds ReadInput's message.
    missing = !path;
    if (!path) {
      why = "cannot find " + Quoted(asNamed) + " in the folder of " + request.panelPath + " (in any letter case)";
      return std::nullopt;
    }
    std::optional<std::string> bytes = ReadInput(*path, why);
    if (!bytes) return std::nullopt;
    return ImageFile{*path, std::move(*bytes)};
  };
  std::optional<DialPage> page = MakeDialPage(sources, error);
  if (!page) return std::nullopt;
  std::vector<std::string> inputs = {request.panelPath};
  // Pointers let one loop test both optionals. The list ends up as panel, table, settings, ahead
  // of whatever inputs MakeDialPage recorded.
  for (const auto* path : {&request.tablePath, &request.settingsPath}) {
    if (*path) inputs.push_back(**path);
  }
  page->inputs.insert(page->inputs.begin(), inputs.begin(), inputs.end());
  return page;
}

std::string TemporaryPageName(const std::string& input, bool folder) {
  std::vector<std::string> parts;
  std::string part;
  // The appended '/' flushes the last part. Both separators count, and empty and "." parts are
  // dropped, so "a//./b" gives {a, b}.
  for (const char c : input + "/") {
    if (c != '/' && c != '\\') {
      part += c;
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
      part.clear();
    } else {
      part.clear();
    }
  }
  std::string name;
  // No parts (as for "/" or ".") or a last part of ".." leaves the name empty, so the generic name
  // is used.
  if (!parts.empty() && parts.back() != "..") {
    std::string last = parts.back();
    if (!folder) {
      const std::size_t dot = last.rfind('.');
      // dot > 0 keeps a name such as ".cfg" whole. Only the last extension goes, so "a.b.cfg"
      // becomes "a.b".
      if (dot != std::string::npos && dot > 0) last.resize(dot);
      // Only a file gets its folder as a prefix, and not when that folder is "..". So
      // "trains/Foo/panel2.cfg" gives "Foo-panel2", "../panel.cfg" gives "panel", and the folder
      // "trains/Foo/" gives "Foo".
      if (parts.size() >= 2 && parts[parts.size() - 2] != "..") name = parts[parts.size() - 2] + "-";
    }
    name += last;
  }
  if (name.empty()) name = folder ? "train" : "panel";
  for (char& c : name) {
    // Control characters and those Windows forbids in file names become '_', so "a:b" gives "a_b".
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  return name + "-dial.html";
}

namespace {

int Dial(const Arguments& args, std::ostream& out, std::ostream& err) {
  const auto& positional = args.positional();
  if (positional.size() != 1) return Fail(err, "dial: one panel file or train folder is needed (such as panel2.cfg)");
  // For a panel file no needle line or other meters are known; a train folder replaces this whole
  // request below.
  DialRequest request = {positional[0], args.Value("--table"), args.Value("--settings"), args.Value("--needle"), {}, {}};
  // Without -o the page goes to the temporary folder and opens in the
  // browser: how a file dropped onto meterctl.exe in Explorer arrives.
  const bool toBrowser = !args.Value("-o");
  const std::string output =
      args.Value("-o").value_or(TemporaryFile(TemporaryPageName(positional[0], IsFolder(positional[0]))));

  std::string error;
  if (IsFolder(positional[0])) {
    // When the page goes to standard output ("-"), the train reader's messages go to err so that
    // they do not mix into the page.
    std::optional<DialRequest> train = TrainDialRequest(positional[0], args, output == "-" ? err : out, err, error);
    if (!train) return Fail(err, error);
    request = std::move(*train);
  } else if (args.Has("--meter")) {
    return Fail(err, "dial: --meter chooses among a train folder's meters; " + positional[0] + " is no folder");
  }
  const std::optional<DialPage> data = GatherDialPage(request, error);
  if (!data) return Fail(err, error);
  // This runs after gathering, because only then is the full input list known, including files
  // MakeDialPage added. It keeps the page from overwriting a file it was read from.
  if (output != "-") {
    for (const std::string& input : data->inputs) {
      if (SameFile(output, input)) {
        return Fail(err, "dial: the output " + output + " is one of the inputs; name another output");
      }
    }
  }
  const std::optional<std::string> page =
      AssembleDialPage({kDialPage, kDialScript, kDialStyle, kDialCore}, data->data, error);
  if (!page) return Fail(err, "dial: " + error);
  // Warnings wait until the page has been sent or written, so a failed write reports only its
  // failure.
  const auto sayWarnings = [&] {
    Reporter reporter(err);
    for (const DialWarning& warning : data->warnings) reporter.Warn(warning.file, warning.line, warning.text);
    if (request.tablePath) WarnAboutTooFewPoints(reporter, *request.tablePath, data->points);
  };
  if (output == "-") {
    out << *page;
    sayWarnings();
    return 0;
  }
  if (!WriteWholeFile(output, *page, error)) return Fail(err, error);
  sayWarnings();
  out << "wrote " << output << ": " << data->summary << ", ";
  if (request.tablePath) {
    out << data->points << " point(s) from " << *request.tablePath << '\n';
  } else {
    out << "no points yet (no --table)\n";
  }
  // Only a page written to the temporary folder is opened. A missing opener still returns 0, since
  // the file exists.
  if (!toBrowser) return 0;
  switch (OpenInBrowser(output, error)) {
    case Opening::kOpened: out << "opened it in the default browser\n"; return 0;
    case Opening::kNoOpener: out << "no xdg-open here to open it with: open " << output << " in a browser\n"; return 0;
    case Opening::kFailed: break;
  }
  return Fail(err, "dial: " + error + "; open " + output + " in a browser");
}

constexpr OptionSpec kDialOptions[] = {
    {"--table", true}, {"--settings", true}, {"--meter", true}, {"--needle", true}, {"-o", true, "--output"}};

}  // namespace

std::optional<std::string> AssembleDialPage(const DialAssets& assets, std::string_view data, std::string& error) {
  struct Marker {
    std::string_view name;
    std::string text;
    std::size_t at = 0;
  };
  // Only the core is encoded, as base64; the style, script and data go in as given.
  std::array<Marker, 4> markers = {{{"@DIAL_STYLE@", std::string(assets.style)},
                                    {"@DIAL_SCRIPT@", std::string(assets.script)},
                                    {"@DIAL_DATA@", std::string(data)},
                                    {"@DIAL_CORE@", Base64(assets.core)}}};
  for (Marker& marker : markers) {
    marker.at = assets.page.find(marker.name);
    if (marker.at == std::string_view::npos) {
      error = "the page template lacks " + std::string(marker.name);
      return std::nullopt;
    }
    // A second search from one past the first match finds a repeated marker.
    if (assets.page.find(marker.name, marker.at + 1) != std::string_view::npos) {
      error = "the page template holds " + std::string(marker.name) + " more than once";
      return std::nullopt;
    }
  }
  // Sorted by position, the markers can be spliced in by one left-to-right copy. Inserted text is
  // appended and never searched, so a marker-like string inside it stays as it is.
  std::sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.at < b.at; });
  std::string page;
  std::size_t copied = 0;
  for (const Marker& marker : markers) {
    // A marker starting before the end of the one before it means the two share characters in the
    // template.
    if (marker.at < copied) {
      error = "the page template's markers " + std::string(marker.name) + " and another overlap";
      return std::nullopt;
    }
    page.append(assets.page.substr(copied, marker.at - copied));
    page += marker.text;
    // For "a@DIAL_DATA@b" with data "{}", copying "a" brings copied to 1, the 11-character marker
    // moves it to 12, and the tail "b" follows, giving "a{}b".
    copied = marker.at + marker.name.size();
  }
  page.append(assets.page.substr(copied));
  return page;
}

// Its name is what RunCommand matches, including when a dropped path is rerouted as "dial PATH".
const Command kDialCommand = {
    "dial",
    "a page that shows the needle and turns marks into points",
    kDialOptions,
    Dial,
};

}  // namespace meterctl
