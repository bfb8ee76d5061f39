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

#include "meter/c_text.h"
#include "meter/host_records.h"
#include "meter/input_source.h"
#include "plugin/version.h"
#include "tools/common/numbers.h"
#include "tools/common/text.h"
#include "tools/dial/page_assets.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/input_files.h"
#include "tools/meterctl/report.h"
#include "tools/meterctl/settings_report.h"
#include "tools/meterctl/system.h"
#include "tools/panel/image_header.h"
#include "tools/panel/panel_file.h"

namespace meterctl {
namespace {

constexpr std::string_view kDefaultOutput = "dial.html";

// JSON text for a string: quotes, backslashes and control characters
// escaped, '<' too so that the page's script element cannot be ended from
// inside, U+2028 and U+2029 for scripts that predate their allowance; bytes
// that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      json += "\\ufffd";
      ++i;
      continue;
    }
    const std::string_view sequence = text.substr(i, length);
    const auto byte = static_cast<unsigned char>(text[i]);
    i += length;
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == '<') {
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 15];
    } else if (sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9") {
      json += sequence == "\xE2\x80\xA8" ? "\\u2028" : "\\u2029";
    } else {
      json += sequence;
    }
  }
  return json + '"';
}

// Finite numbers only: their shortest text is valid JSON.
std::string JsonNumber(double value) { return FormatNumber(value); }
std::string JsonWhole(std::size_t value) { return std::to_string(value); }
std::string JsonTruth(bool value) { return value ? "true" : "false"; }
std::string JsonStringOrNull(const std::optional<std::string>& text) { return text ? JsonString(*text) : "null"; }

std::string JsonArray(const std::vector<std::string>& items) {
  std::string json = "[";
  for (const std::string& item : items) {
    if (json.size() > 1) json += ',';
    json += item;
  }
  return json + ']';
}

std::string JsonObject(const std::vector<std::pair<std::string_view, std::string>>& members) {
  std::string json = "{";
  for (const auto& [name, value] : members) {
    if (json.size() > 1) json += ',';
    json += JsonString(name) + ':' + value;
  }
  return json + '}';
}

std::string JsonPair(double x, double y) { return JsonArray({JsonNumber(x), JsonNumber(y)}); }

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < count ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) text += k <= count ? kDigits[group >> (18 - 6 * k) & 63] : '=';
  }
  return text;
}

// An image the panel file names, found, read and recognised.
struct PanelImage {
  std::string path;  // where it was found
  std::string bytes;
  std::string_view mediaType;
  ImageSize size;
};

bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    if ((length = Utf8SequenceLength(text, i)) == 0) return false;
  }
  return true;
}

// The ways a name in the panel file may be meant: as UTF-8 and as code page
// 932, whichever the file was saved in; a name both read alike once.
std::vector<std::string> NameReadings(std::string_view name) {
  std::vector<std::string> readings;
  if (IsUtf8(name)) readings.emplace_back(name);
  if (const std::optional<std::string> decoded = DecodeCodePage932(name)) {
    if (readings.empty() || readings.front() != *decoded) readings.push_back(*decoded);
  }
  return readings;
}

// The folders and file of a name, split at '\' (the simulator's separator)
// and '/'. Split after decoding: in code page 932 the byte of '\' is also
// the second byte of many characters.
std::vector<std::string> NameParts(std::string_view name) {
  std::vector<std::string> parts;
  while (!name.empty()) {
    const std::size_t separator = name.find_first_of("\\/");
    if (separator != 0) parts.emplace_back(name.substr(0, separator));
    name.remove_prefix(separator == std::string_view::npos ? name.size() : separator + 1);
  }
  return parts;
}

std::optional<PanelImage> ReadPanelImage(const std::string& panelPath, std::string_view name, std::string& error) {
  const std::vector<std::string> readings = NameReadings(name);
  std::optional<std::string> path;
  for (const std::string& reading : readings) {
    const std::vector<std::string> parts = NameParts(reading);
    if (!parts.empty() && (path = FindBesideIgnoringCase(panelPath, parts))) break;
  }
  if (!path) {
    error = "cannot find " + Quoted(readings.empty() ? std::string(name) : readings.front()) + " in the folder of " +
            panelPath + " (in any letter case)";
    return std::nullopt;
  }
  std::optional<std::string> bytes = ReadInput(*path, error);
  if (!bytes) return std::nullopt;
  const ImageHeader header = ReadImageHeader(*bytes);
  if (header.format.empty()) {
    error = *path + " is not in an image format the browsers show (PNG, JPEG, GIF, BMP or WebP)";
    return std::nullopt;
  }
  if (!header.size) {
    error = *path + ": its " + std::string(header.format) + " header gives no size (a damaged or cut file?)";
    return std::nullopt;
  }
  return PanelImage{*path, std::move(*bytes), header.mediaType, *header.size};
}

std::string ImageJson(const PanelImage& image) {
  return JsonObject({{"src", JsonString("data:" + std::string(image.mediaType) + ";base64," + Base64(image.bytes))},
                     {"width", JsonWhole(image.size.width)},
                     {"height", JsonWhole(image.size.height)}});
}

// What the page cannot show as the cab would, said on standard error and in
// the page once the page is written (a failure has no page to warn about).
class Warnings {
 public:
  void Add(const std::string& text) { list_.push_back(text); }
  const std::vector<std::string>& list() const { return list_; }
  void Say(std::ostream& err) const {
    for (const std::string& text : list_) err << "meterctl: warning: " << text << '\n';
  }

 private:
  std::vector<std::string> list_;
};

std::string SlotSubject(int32_t outputPanel) { return "ats" + std::to_string(outputPanel); }

std::string NoNeedle(const std::string& panelPath, const PanelFile& panel, const std::string& subject,
                     const std::string& why) {
  if (panel.needles.empty()) return "dial: " + panelPath + " has no [Needle]";
  std::string message = "dial: no [Needle] of " + panelPath + " has the Subject " + subject + why + "; its needles:";
  for (const PanelNeedle& needle : panel.needles) {
    message += "\n  " + panelPath + ':' + std::to_string(needle.line) + ": " +
               (needle.subject.empty() ? "no Subject" : "Subject " + Quoted(needle.subject));
  }
  return message + "\nchoose one with --needle SUBJECT";
}

// The needle the page shows: of those fed by the subject, the first that
// follows its subject (a Function replaces it), else the first.
std::optional<std::size_t> ChooseNeedle(const PanelFile& panel, const std::string& subject,
                                        const std::string& panelPath, Warnings& warnings) {
  std::vector<std::size_t> fed;
  for (std::size_t i = 0; i < panel.needles.size(); ++i) {
    if (meter::EqualsIgnoringCase(panel.needles[i].subject, subject)) fed.push_back(i);
  }
  if (fed.empty()) return std::nullopt;
  const auto previewable =
      std::find_if(fed.begin(), fed.end(), [&](std::size_t i) { return panel.needles[i].function.empty(); });
  const std::size_t chosen = previewable != fed.end() ? *previewable : fed.front();
  if (fed.size() > 1) {
    std::string lines;
    for (const std::size_t i : fed) lines += (lines.empty() ? "" : ", ") + std::to_string(panel.needles[i].line);
    warnings.Add(panelPath + ": " + std::to_string(fed.size()) + " needles have the Subject " + subject + " (lines " +
                 lines + "); the page shows the one at line " + std::to_string(panel.needles[chosen].line));
  }
  return chosen;
}

std::string InputJson(const meter::InputSetting& input) {
  const meter::InputSource& source = input.source();
  const meter::InputKeyword* keyword = source.keyword;
  const bool entry = keyword != nullptr && keyword->kind != meter::InputKind::kVehicleField;
  return JsonObject({
      {"text", JsonString(input.text())},
      {"keyword", keyword != nullptr ? JsonString(keyword->text) : "null"},
      {"meaning", JsonString(keyword != nullptr ? keyword->meaning : "no input: " + std::string(kNoInputEffect))},
      {"unit", JsonString(keyword != nullptr ? keyword->unit : "")},
      {"entry", entry ? JsonWhole(source.entry) : "null"},
  });
}

std::string PointsJson(const meter::CalibrationTable& table) {
  std::vector<std::string> points;
  for (std::size_t i = 0; i < table.size(); ++i) points.push_back(JsonPair(table.keys()[i], table.values()[i]));
  return JsonArray(points);
}

std::string NeedleJson(const PanelNeedle& needle, const std::optional<PanelImage>& image) {
  PanelPair origin;
  if (needle.origin) {
    origin = *needle.origin;
  } else if (image) {
    origin = {image->size.width / 2.0, image->size.height / 2.0};
  }
  const PanelPair location = needle.location.value_or(PanelPair{});
  return JsonObject({
      {"line", JsonWhole(needle.line)},
      {"subject", JsonString(needle.subject)},
      {"location", JsonPair(location.x, location.y)},
      {"image", image ? ImageJson(*image) : "null"},
      {"transparentColor", JsonString(FormatColor(needle.transparentColor))},
      {"origin", JsonPair(origin.x, origin.y)},
      {"radius", needle.radius ? JsonNumber(*needle.radius) : "null"},
      {"color", JsonString(FormatColor(needle.color))},
      {"initialAngle", JsonNumber(needle.initialAngle)},
      {"lastAngle", JsonNumber(needle.lastAngle)},
      {"minimum", JsonNumber(needle.minimum)},
      {"maximum", JsonNumber(needle.maximum)},
      {"backstop", JsonTruth(needle.backstop)},
  });
}

// The gauges the page does not draw though the needle's subject feeds them.
std::vector<const PanelGauge*> GaugesNotPreviewed(const PanelFile& panel, const PanelNeedle& needle) {
  std::vector<const PanelGauge*> gauges;
  for (const PanelGauge& gauge : panel.gauges) {
    if (meter::EqualsIgnoringCase(gauge.subject, needle.subject)) gauges.push_back(&gauge);
  }
  return gauges;
}

void WarnAboutValues(const std::string& panelPath, const std::vector<PanelProblem>& problems, Warnings& warnings) {
  for (const PanelProblem& problem : problems) {
    warnings.Add(panelPath + ':' + std::to_string(problem.line) + ": " + problem.message +
                 "; the page takes the key as not given");
  }
}

// What the panel file says that the page cannot follow, for the needle shown.
void WarnAboutNeedle(const std::string& panelPath, const PanelFile& panel, const PanelNeedle& needle,
                     Warnings& warnings) {
  const std::string at = panelPath + ':' + std::to_string(needle.line) + ": ";
  WarnAboutValues(panelPath, needle.problems, warnings);
  if (!needle.function.empty()) {
    warnings.Add(at + "the needle has a Function, which replaces its Subject: the page cannot show where it points");
  }
  if (!needle.location) warnings.Add(at + "the needle has no Location; the page turns it about 0, 0");
  if (needle.minimum == needle.maximum) {
    warnings.Add(at + "Minimum and Maximum are both " + FormatNumber(needle.minimum) +
                 ": the needle's angle is not defined for any value");
  }
  for (const PanelGauge* gauge : GaugesNotPreviewed(panel, needle)) {
    warnings.Add(panelPath + ':' + std::to_string(gauge->line) + ": the [" + std::string(gauge->section) +
                 "] there shows " + gauge->subject + " too; the page does not preview it");
  }
}

int Dial(const Arguments& args, std::ostream& out, std::ostream& err) {
  const auto& positional = args.positional();
  if (positional.size() != 1) return Fail(err, "dial: one panel file is needed (such as panel2.cfg)");
  const std::string& panelPath = positional[0];
  const std::optional<std::string> tablePath = args.Value("--table");
  const std::optional<std::string> settingsPath = args.Value("--settings");
  const std::optional<std::string> wantedSubject = args.Value("--needle");
  const std::string output = args.Value("-o").value_or(std::string(kDefaultOutput));

  std::string error;
  const std::optional<std::string> panelText = ReadInput(panelPath, error);
  if (!panelText) return Fail(err, error);
  const PanelFile panel = ReadPanelFile(*panelText);
  const std::optional<meter::MeterConfig> config = ReadSettingsInForce(settingsPath, error);
  if (!config) return Fail(err, error);
  meter::CalibrationTable table;
  if (tablePath) {
    std::optional<meter::CalibrationTable> read = ReadTable(*tablePath, error);
    if (!read) return Fail(err, error);
    table = std::move(*read);
  }

  Warnings warnings;
  const int32_t outputPanel = config->outputPanel;
  const std::string slot = SlotSubject(outputPanel);
  if (!wantedSubject && !meter::IsPanelSlot(outputPanel)) {
    return Fail(err, "dial: OutputPanel " + std::to_string(outputPanel) + " names no panel slot (0-" +
                         std::to_string(meter::kHostArraySize - 1) + "), so no needle follows the plug-in; " +
                         (args.Has("--settings")
                              ? "set OutputPanel in " + *args.Value("--settings") + " to the slot the needle reads, "
                              : std::string("give the settings with --settings METER.ini ")) +
                         "or choose the needle with --needle SUBJECT");
  }
  const std::string subject = wantedSubject.value_or(slot);
  const std::optional<std::size_t> chosen = ChooseNeedle(panel, subject, panelPath, warnings);
  if (!chosen) {
    return Fail(err, NoNeedle(panelPath, panel, subject,
                              wantedSubject ? "" : " (OutputPanel " + std::to_string(outputPanel) + ")"));
  }
  const PanelNeedle& needle = panel.needles[*chosen];
  if (wantedSubject && !meter::EqualsIgnoringCase(needle.subject, slot)) {
    const std::string at =
        panelPath + ':' + std::to_string(needle.line) + ": the needle's Subject is " + needle.subject;
    warnings.Add(meter::IsPanelSlot(outputPanel)
                     ? at + ", not the plug-in's slot " + slot + " (OutputPanel " + std::to_string(outputPanel) +
                           "): the page shows it as if the plug-in fed it"
                     : at + ", and OutputPanel " + std::to_string(outputPanel) +
                           " names no slot: the page shows the needle as if the plug-in fed it");
  }

  const PanelBackground& background = panel.background;
  if (background.line == 0) return Fail(err, "dial: " + panelPath + " has no [This] section naming the background");
  const std::string backgroundAt = panelPath + ':' + std::to_string(background.line);
  if (background.daytimeImage.empty()) {
    return Fail(err, "dial: the [This] section at " + backgroundAt + " names no DaytimeImage");
  }
  const std::optional<PanelImage> backgroundImage = ReadPanelImage(panelPath, background.daytimeImage, error);
  if (!backgroundImage) return Fail(err, "dial: the background image of " + backgroundAt + ": " + error);
  WarnAboutValues(panelPath, background.problems, warnings);

  std::optional<PanelImage> needleImage;
  const std::string needleAt = panelPath + ':' + std::to_string(needle.line);
  if (needle.daytimeImage.empty()) {
    warnings.Add(needleAt + ": the needle names no DaytimeImage; the page draws a line instead");
  } else if (!(needleImage = ReadPanelImage(panelPath, needle.daytimeImage, error))) {
    warnings.Add(needleAt + ": the needle's image: " + error + "; the page draws a line instead");
  }
  WarnAboutNeedle(panelPath, panel, needle, warnings);

  if (output != "-") {
    std::vector<std::string> inputs = {panelPath, backgroundImage->path};
    for (const auto& path : {tablePath, settingsPath}) {
      if (path) inputs.push_back(*path);
    }
    if (needleImage) inputs.push_back(needleImage->path);
    for (const std::string& input : inputs) {
      if (SameFile(output, input)) {
        return Fail(err, "dial: the output " + output + " is one of the inputs; name another output");
      }
    }
  }

  std::vector<std::string> needles;
  for (std::size_t i = 0; i < panel.needles.size(); ++i) {
    needles.push_back(JsonObject({{"line", JsonWhole(panel.needles[i].line)},
                                  {"subject", JsonString(panel.needles[i].subject)},
                                  {"chosen", JsonTruth(i == *chosen)},
                                  {"previewable", JsonTruth(panel.needles[i].function.empty())}}));
  }
  std::vector<std::string> notPreviewed;
  for (const PanelGauge* gauge : GaugesNotPreviewed(panel, needle)) {
    notPreviewed.push_back(JsonObject({{"section", JsonString(gauge->section)},
                                       {"line", JsonWhole(gauge->line)},
                                       {"subject", JsonString(gauge->subject)}}));
  }
  std::vector<std::string> warningTexts;
  for (const std::string& warning : warnings.list()) warningTexts.push_back(JsonString(warning));
  const std::string data = JsonObject({
      {"tool", JsonString("meterctl " METER_VERSION_TEXT)},
      {"panelFile", JsonString(panelPath)},
      {"tablePath", JsonStringOrNull(tablePath)},
      {"settingsPath", JsonStringOrNull(settingsPath)},
      {"outputPanel", std::to_string(outputPanel)},
      {"developMode", std::to_string(config->developMode)},
      {"input", InputJson(config->inputData)},
      {"points", PointsJson(table)},
      {"background", ImageJson(*backgroundImage)},
      {"needle", NeedleJson(needle, needleImage)},
      {"needles", JsonArray(needles)},
      {"notPreviewed", JsonArray(notPreviewed)},
      {"warnings", JsonArray(warningTexts)},
  });

  const std::optional<std::string> page =
      AssembleDialPage({kDialPage, kDialScript, kDialStyle, kDialCore}, data, error);
  if (!page) return Fail(err, "dial: " + error);
  if (output == "-") {
    out << *page;
    warnings.Say(err);
    return 0;
  }
  if (!WriteWholeFile(output, *page, error)) return Fail(err, error);
  warnings.Say(err);
  out << "wrote " << output << ": the needle at " << needleAt << " (Subject " << needle.subject << ") on "
      << backgroundImage->path << ", ";
  if (tablePath) {
    out << table.size() << " point(s) from " << *tablePath << '\n';
  } else {
    out << "no points yet (no --table)\n";
  }
  return 0;
}

constexpr OptionSpec kDialOptions[] = {
    {"--table", true}, {"--settings", true}, {"--needle", true}, {"-o", true, "--output"}};

}  // namespace

std::optional<std::string> AssembleDialPage(const DialAssets& assets, std::string_view data, std::string& error) {
  struct Marker {
    std::string_view name;
    std::string text;
    std::size_t at = 0;
  };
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
    if (assets.page.find(marker.name, marker.at + 1) != std::string_view::npos) {
      error = "the page template holds " + std::string(marker.name) + " more than once";
      return std::nullopt;
    }
  }
  std::sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.at < b.at; });
  std::string page;
  std::size_t copied = 0;
  for (const Marker& marker : markers) {
    if (marker.at < copied) {
      error = "the page template's markers " + std::string(marker.name) + " and another overlap";
      return std::nullopt;
    }
    page.append(assets.page.substr(copied, marker.at - copied));
    page += marker.text;
    copied = marker.at + marker.name.size();
  }
  page.append(assets.page.substr(copied));
  return page;
}

const Command kDialCommand = {
    "dial",
    "a page that shows the needle and turns marks into points",
    "usage: meterctl dial PANEL_FILE [--table TABLE.csv] [--settings METER.ini] [--needle SUBJECT]\n"
    "                     [-o FILE.html]\n"
    "\n"
    "Writes one self-contained HTML page that shows the panel's background and\n"
    "on it the needle the plug-in feeds, as the cab draws it: its image, centre,\n"
    "angles and range from the panel file (usually panel2.cfg), turned by the\n"
    "panel value the plug-in writes through the curve of the table's points.\n"
    "Clicking the marks of the scale turns them into points of the table.\n"
    "\n"
    "The needle is the one whose Subject is atsN, N the OutputPanel of the\n"
    "settings in force (the plug-in's defaults, ./ATS.INI, then --settings); with\n"
    "several, the first not driven by a Function. --needle chooses among all\n"
    "needles by Subject, in any letter case. Images are looked for as the\n"
    "simulator does, relative to the panel file's folder and in any letter case,\n"
    "their names written in UTF-8 or code page 932; a needle image that cannot\n"
    "be shown is drawn as a line. Without --table the page starts with no\n"
    "points. The page goes to dial.html, or to FILE.html ('-o -': standard\n"
    "output), which must not be one of the inputs. Warnings go to standard error\n"
    "and into the page.\n",
    kDialOptions,
    Dial,
};

}  // namespace meterctl
