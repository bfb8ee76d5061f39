// The dial page's data: the panel file read as the simulator reads it, its
// background and every element with their images, the settings in force
// with check's warnings about them, the table's points, and the train's
// other meters.
// Made from what was read, the images found through a seam, so that
// meterctl (reading files) and the page's core (handed a dropped folder)
// make the same data.

#include "tools/train/dial_page.h"

#include <algorithm>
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
#include "tools/panel/image_header.h"
#include "tools/panel/panel_file.h"
#include "tools/train/train_folder.h"

namespace meterctl {
namespace {

// An image the panel file names, found, read and recognised.
struct PanelImage {
  // Where the finder found the image, as the finder names it; this is the path the warnings, the
  // summary and page.inputs use.
  std::string path;  // where it was found
  std::string bytes;
  // The media type that ReadImageHeader recognised; it is a view into the header result, so it is
  // never built from the file's bytes, and it goes into the data: URI that ImageJson writes.
  std::string_view mediaType;
  ImageSize size;
};

// What keeps an image from the page: nothing, a file that is not there (the
// cab shows nothing for it), one the page cannot show, or one that does not
// decode whole.
enum class ImageTrouble { kNone, kMissing, kUnshowable, kBroken };

// An image found, read and whole; nothing, with the reason in error and its
// kind in trouble, when it is missing, unreadable, in no format a browser
// shows, or does not decode whole (a file cut short).
std::optional<PanelImage> ReadPanelImage(const ImageFinder& findImage, std::string_view name, std::string& error,
                                         ImageTrouble& trouble) {
  // The finder sets missing when no file answers to the name, and fills error with the reason in
  // either failure case.
  bool missing = false;
  std::optional<ImageFile> file = findImage(name, missing, error);
  if (!file) {
    // Any failure of the finder other than a missing file counts as unshowable, so both kinds
    // reach the caller only as a warning and never stop the page.
    trouble = missing ? ImageTrouble::kMissing : ImageTrouble::kUnshowable;
    return std::nullopt;
  }
  // Pointers into the found file, so that the bytes can be moved out into the result at the end
  // without being copied.
  const std::string* const path = &file->path;
  std::string* const bytes = &file->bytes;
  // trouble is raised step by step before each check, so that whichever check returns early leaves
  // the matching kind: an unknown format is unshowable, while a missing size or damage inside the
  // image is broken.
  trouble = ImageTrouble::kUnshowable;
  const ImageHeader header = ReadImageHeader(*bytes);
  if (header.format.empty()) {
    error = *path + " is not in an image format the browsers show (PNG, JPEG, GIF, BMP or WebP)";
    return std::nullopt;
  }
  // From here on the format is known, so a failure means a damaged or cut-short file, which
  // ReadImageOrWarn turns into an error rather than a warning.
  trouble = ImageTrouble::kBroken;
  if (!header.size) {
    error = *path + ": its " + std::string(header.format) + " header gives no size (a damaged or cut file?)";
    return std::nullopt;
  }
  if (const std::string damage = ImageDamage(*bytes); !damage.empty()) {
    error = *path + ": the " + std::string(header.format) + " image does not decode whole: " + damage;
    return std::nullopt;
  }
  // Only a file that passes every check reaches here, and only then is trouble reset to kNone.
  trouble = ImageTrouble::kNone;
  return PanelImage{*path, std::move(*bytes), header.mediaType, *header.size};
}

std::string ImageJson(const PanelImage& image) {
  // Embeds the whole file as a base64 data: URI, so the page needs no file access of its own;
  // width and height come from the header, not from decoding the image.
  return JsonObject({{"src", JsonString("data:" + std::string(image.mediaType) + ";base64," + Base64(image.bytes))},
                     {"width", JsonWhole(image.size.width)},
                     {"height", JsonWhole(image.size.height)}});
}

// What the page cannot show as the cab would, in the order found.
class Warnings {
 public:
  // Warnings are kept in the order they are added, and nothing removes duplicates; the order in
  // which MakeDialPage calls its checks is the order the page lists them.
  void Add(const std::string& file, std::size_t line, const std::string& text) { list_.push_back({file, line, text}); }
  const std::vector<DialWarning>& list() const { return list_; }

 private:
  std::vector<DialWarning> list_;
};

// As the page lists it: "FILE:LINE: TEXT", without the line when it is about
// the whole file, without the file when about none.
std::string PageText(const DialWarning& warning) {
  // A warning with no file is shown as bare text. A line of 0 drops the ":LINE" part, so ("p.cfg",
  // 0, "x") reads "p.cfg: x" and ("p.cfg", 12, "x") reads "p.cfg:12: x".
  if (warning.file.empty()) return warning.text;
  return warning.file + (warning.line > 0 ? ':' + std::to_string(warning.line) : "") + ": " + warning.text;
}

std::string NoNeedle(const std::string& panelPath, const PanelFile& panel, const std::string& subject,
                     const std::string& why) {
  // With no needles at all there is nothing to list, so the message only says so.
  if (panel.needles.empty()) return "dial: " + panelPath + " has no [Needle]";
  // Otherwise the message lists every needle with its line and Subject, so the user can copy one
  // into --needle; why adds a note such as the OutputPanel in force.
  std::string message = "dial: no [Needle] of " + panelPath + " has the Subject " + subject + why + "; its needles:";
  for (const PanelNeedle& needle : panel.needles) {
    message += "\n  " + panelPath + ':' + std::to_string(needle.line) + ": " +
               (needle.subject.text.empty() ? "no Subject" : "Subject " + Quoted(needle.subject.text));
  }
  return message + "\nchoose one with --needle SUBJECT";
}

// Whether a needle's subject is the one asked for: the same slot, read as
// the simulator reads it (ats020 is ats20), or the same other quantity.
bool SameSubject(const PanelSubject& subject, const PanelSubject& wanted) {
  // When the wanted subject names a slot whose number read, slot and digit must both match:
  // "ats020" and "ats20" both read slot 20 and match, while "ats20d1" does not match "ats20"
  // because their digits differ. Any other wanted subject, a fallen-back slot included, compares
  // its text as written, without regard to ASCII case.
  if (wanted.slot && !wanted.slotFellBack) return subject.slot == wanted.slot && subject.digit == wanted.digit;
  return meter::EqualsIgnoringCase(subject.text, wanted.text);
}

// The needle the page shows: of those fed by the subject (at the line asked
// for), the first that follows its subject (a Function replaces it), else the
// first.
std::optional<std::size_t> ChooseNeedle(const PanelFile& panel, const std::string& subject,
                                        std::optional<std::size_t> line, const std::string& panelPath,
                                        Warnings& warnings) {
  // The wanted subject is read by the same reader as the panel file's subjects, so both sides of
  // SameSubject are read alike.
  const PanelSubject wanted = ReadPanelSubject(subject);
  std::vector<std::size_t> fed;
  for (std::size_t i = 0; i < panel.needles.size(); ++i) {
    // When a line is given, only the needle that starts at that line can match, which is how a
    // train folder points at one needle among several that have the same subject.
    if (SameSubject(panel.needles[i].subject, wanted) && (!line || panel.needles[i].line == *line)) {
      fed.push_back(i);
    }
  }
  if (fed.empty()) return std::nullopt;
  const auto previewable =
      std::find_if(fed.begin(), fed.end(), [&](std::size_t i) { return panel.needles[i].function.empty(); });
  const std::size_t chosen = previewable != fed.end() ? *previewable : fed.front();
  if (fed.size() > 1) {
    std::string lines;
    for (const std::size_t i : fed) lines += (lines.empty() ? "" : ", ") + std::to_string(panel.needles[i].line);
    warnings.Add(panelPath, 0,
                 std::to_string(fed.size()) + " needles have the Subject " + subject + " (lines " + lines +
                     "); the page shows the one at line " + std::to_string(panel.needles[chosen].line));
  }
  return chosen;
}

std::string InputJson(const meter::InputSetting& input) {
  const meter::InputSource& source = input.source();
  const meter::InputKeyword* keyword = source.keyword;
  // An entry number is written only when there is a keyword that is not a vehicle field; otherwise
  // "entry" is null.
  const bool entry = keyword != nullptr && keyword->kind != meter::InputKind::kVehicleField;
  // With no keyword, meaning explains that there is no input together with kNoInputEffect, and
  // keyword and unit are null or empty.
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
  // Keys and values are paired by index into [x, y] pairs, in the table's own order; an empty
  // table gives [].
  for (std::size_t i = 0; i < table.size(); ++i) points.push_back(JsonPair(table.keys()[i], table.values()[i]));
  return JsonArray(points);
}

// The image a panel-file key at the line names, or nothing with a warning
// that says what it is and what the page does instead; an image that does
// not decode whole (a file cut short) is an error, in error, and sets broken.
std::optional<PanelImage> ReadImageOrWarn(const ImageFinder& findImage, const std::string& panelPath,
                                          std::string_view name, std::size_t line, std::string_view what,
                                          std::string_view instead, Warnings& warnings, bool& broken,
                                          std::string& error) {
  std::string why;
  ImageTrouble trouble = ImageTrouble::kNone;
  // The reason goes into a local string, so a warning never overwrites the caller's error.
  std::optional<PanelImage> image = ReadPanelImage(findImage, name, why, trouble);
  if (image) return image;
  // Only a broken image becomes an error. broken stops later reads in MakeDialPage, and error
  // carries the panel file and line of the key that names the image.
  if (trouble == ImageTrouble::kBroken) {
    broken = true;
    error = "dial: " + panelPath + ':' + std::to_string(line) + ": " + why;
  } else {
    // A missing or unshowable image is a warning built from what and instead, for example "the
    // needle's image: cannot find ...; the page draws a line instead".
    warnings.Add(panelPath, line, std::string(what) + ": " + why + "; " + std::string(instead));
  }
  return std::nullopt;
}

// These helpers write JSON null for an absent value, so the page can tell "not given" apart from
// 0.
std::string ImageOrNull(const std::optional<PanelImage>& image) { return image ? ImageJson(*image) : "null"; }
std::string NumberOrNull(const std::optional<double>& value) { return value ? JsonNumber(*value) : "null"; }
std::string PairOrNull(const std::optional<PanelPair>& pair) { return pair ? JsonPair(pair->x, pair->y) : "null"; }
std::string WholeOrNull(const std::optional<int32_t>& value) { return value ? JsonWhole(*value) : "null"; }

using JsonMembers = std::vector<std::pair<std::string_view, std::string>>;

// What every element has: its line, its subject as written and as read (the
// slot, null for none; the digit shown, null for the whole value), its
// layer and its Function.
JsonMembers ElementMembers(std::size_t line, const PanelSubject& subject, int32_t layer, const std::string& function) {
  // Every element's object starts with these members in this order; slot and digit are null when
  // the subject has none.
  return {
      {"line", JsonWhole(static_cast<long long>(line))},
      {"subject", JsonString(subject.text)},
      {"slot", WholeOrNull(subject.slot)},
      {"digit", WholeOrNull(subject.digit)},
      {"layer", JsonWhole(layer)},
      {"function", JsonString(function)},
  };
}

JsonMembers Joined(JsonMembers members, JsonMembers more) {
  // more's members are moved onto the end of members, so the common members stay first and the
  // kind's own members follow them.
  members.insert(members.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  return members;
}

// A needle as the page draws it, with its images (nothing where it has none).
JsonMembers NeedleMembers(const PanelNeedle& needle, const std::optional<PanelImage>& image,
                          const std::optional<PanelImage>& nightImage) {
  // The origin falls back in the same way the header describes: the given Origin, else half the
  // image's size (a 40 by 200 image turns about 20, 100), else 0, 0 when there is no image at all.
  PanelPair origin;
  if (needle.origin) {
    origin = *needle.origin;
  } else if (image) {
    origin = {image->size.width / 2.0, image->size.height / 2.0};
  }
  // Unlike the other kinds, a needle always has a location: it is 0, 0 when none is given, which
  // WarnAboutNeedle reports for the chosen needle.
  const PanelPair location = needle.location.value_or(PanelPair{});
  return Joined(ElementMembers(needle.line, needle.subject, needle.layer, needle.function),
                {
                    {"location", JsonPair(location.x, location.y)},
                    {"image", ImageOrNull(image)},
                    {"nighttimeImage", ImageOrNull(nightImage)},
                    {"transparentColor", JsonString(FormatColor(needle.transparentColor))},
                    {"origin", JsonPair(origin.x, origin.y)},
                    {"radius", NumberOrNull(needle.radius)},
                    {"color", JsonString(FormatColor(needle.color))},
                    {"initialAngle", JsonNumber(needle.initialAngle)},
                    {"lastAngle", JsonNumber(needle.lastAngle)},
                    {"minimum", JsonNumber(needle.minimum)},
                    {"maximum", JsonNumber(needle.maximum)},
                    {"backstop", JsonTruth(needle.backstop)},
                    {"naturalFreq", NumberOrNull(needle.naturalFreq)},
                    {"dampingRatio", NumberOrNull(needle.dampingRatio)},
                });
}

std::string DigitalNumberJson(const PanelDigitalNumber& number, const std::optional<PanelImage>& image,
                              const std::optional<PanelImage>& nightImage) {
  // A digital number's location and interval stay null when they are not given, so the page
  // decides what to do without them.
  return JsonObject(Joined(ElementMembers(number.line, number.subject, number.layer, number.function),
                           {
                               {"location", PairOrNull(number.location)},
                               {"image", ImageOrNull(image)},
                               {"nighttimeImage", ImageOrNull(nightImage)},
                               {"transparentColor", JsonString(FormatColor(number.transparentColor))},
                               {"interval", WholeOrNull(number.interval)},
                           }));
}

// Digital gauges are drawn from numbers alone and name no image, so there is nothing to read or
// embed for them.
std::string DigitalGaugeJson(const PanelDigitalGauge& gauge) {
  return JsonObject(Joined(ElementMembers(gauge.line, gauge.subject, gauge.layer, gauge.function),
                           {
                               {"location", PairOrNull(gauge.location)},
                               {"radius", JsonNumber(gauge.radius)},
                               {"color", JsonString(FormatColor(gauge.color))},
                               {"initialAngle", JsonNumber(gauge.initialAngle)},
                               {"lastAngle", JsonNumber(gauge.lastAngle)},
                               {"minimum", JsonNumber(gauge.minimum)},
                               {"maximum", JsonNumber(gauge.maximum)},
                               {"step", JsonNumber(gauge.step)},
                           }));
}

// direction always has a value: the header's default {1, 0} applies when the file gives none.
std::string LinearGaugeJson(const PanelLinearGauge& gauge, const std::optional<PanelImage>& image,
                            const std::optional<PanelImage>& nightImage) {
  return JsonObject(Joined(ElementMembers(gauge.line, gauge.subject, gauge.layer, gauge.function),
                           {
                               {"location", PairOrNull(gauge.location)},
                               {"image", ImageOrNull(image)},
                               {"nighttimeImage", ImageOrNull(nightImage)},
                               {"transparentColor", JsonString(FormatColor(gauge.transparentColor))},
                               {"minimum", JsonNumber(gauge.minimum)},
                               {"maximum", JsonNumber(gauge.maximum)},
                               {"direction", JsonPair(gauge.direction.x, gauge.direction.y)},
                               {"width", JsonWhole(gauge.width)},
                           }));
}

// A meter of the train other than the one calibrated, as a run feeds it.
std::string MeterJson(const DialMeter& meter) {
  // outputPanel and developMode are written through std::to_string as bare JSON numbers; input and
  // points are written in the same way as for the calibrated meter.
  return JsonObject({
      {"dll", JsonString(meter.dll)},
      {"outputPanel", std::to_string(meter.config.outputPanel)},
      {"developMode", std::to_string(meter.config.developMode)},
      {"input", InputJson(meter.config.inputData)},
      {"points", PointsJson(meter.config.table)},
  });
}

// What the reader found the simulator reads otherwise than the text seems to
// say, in line order.
void WarnAboutValues(const std::string& panelPath, const PanelFile& panel, Warnings& warnings) {
  // Problems are gathered from the background, then from lines that belong to no element, then
  // from each element in file order.
  std::vector<PanelProblem> problems = panel.background.problems;
  problems.insert(problems.end(), panel.problems.begin(), panel.problems.end());
  for (const PanelElement& element : PanelElements(panel)) {
    problems.insert(problems.end(), element.problems->begin(), element.problems->end());
  }
  // The stable sort orders them by line and keeps that gathering order among problems on the same
  // line.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const PanelProblem& a, const PanelProblem& b) { return a.line < b.line; });
  for (const PanelProblem& problem : problems) {
    warnings.Add(panelPath, problem.line, problem.message);
  }
}

// What the panel file says that the page cannot follow, for the needle shown.
void WarnAboutNeedle(const std::string& panelPath, const PanelNeedle& needle, Warnings& warnings) {
  // The page still draws such a needle, but where it points depends on a script the page does not
  // run.
  if (!needle.function.empty()) {
    warnings.Add(panelPath, needle.line,
                 "the needle has a Function, which replaces its Subject: the page cannot show where it points");
  }
  if (!needle.location)
    warnings.Add(panelPath, needle.line, "the needle has no Location; the page turns it about 0, 0");
  // With Minimum equal to Maximum, the angle formula divides by their difference, which is zero,
  // so every value is undefined.
  if (needle.minimum == needle.maximum) {
    warnings.Add(panelPath, needle.line,
                 "Minimum and Maximum are both " + FormatNumber(needle.minimum) +
                     ": the needle's angle is not defined for any value");
  }
}

}  // namespace

// Builds the page in a fixed order: table, settings warnings, needle choice, background, value
// warnings, then every image and element. Errors return at once with error set; warnings gather
// along the way and end up both in page.warnings and in the JSON.
std::optional<DialPage> MakeDialPage(const DialSources& sources, std::string& error) {
  const std::string& panelPath = sources.panelPath;
  const std::optional<std::string>& tablePath = sources.tablePath;
  const std::optional<std::string>& settingsPath = sources.settingsPath;
  const std::optional<std::string>& wantedSubject = sources.wantedSubject;
  const ImageFinder& findImage = sources.findImage;
  DialPage page;
  // The panel text is read here, so the same reader serves both meterctl's files and a folder
  // dropped on the page.
  const PanelFile panel = ReadPanelFile(sources.panelText);
  const meter::MeterConfig& config = sources.settings.config;
  Warnings warnings;
  meter::CalibrationTable table;
  // Without a table path the table stays empty and page.points is 0.
  if (tablePath) {
    // The page starts from what the plug-in reads, even in a UTF-16 file.
    if (LooksLikeUtf16(sources.tableText)) warnings.Add(*tablePath, 1, Utf16Warning());
    meter::MergeTableText(sources.tableText, table);
  }
  page.points = table.size();

  // Only findings flagged as warnings are kept; the rest of CheckSettings' findings do not reach
  // the page.
  for (const SettingsFinding& finding : CheckSettings(sources.settings)) {
    if (!finding.warning) continue;
    warnings.Add(finding.file, finding.line, finding.text);
  }
  const int32_t outputPanel = config.outputPanel;
  const std::string slot = SlotSubject(outputPanel);
  // With no --needle and an OutputPanel outside the slots, there is no subject to look for, so the
  // page stops here; the message names the settings file to change when one was given.
  if (!wantedSubject && !meter::IsPanelSlot(outputPanel)) {
    error = "dial: OutputPanel " + std::to_string(outputPanel) + " names no panel slot (0-" +
            std::to_string(meter::kHostArraySize - 1) + "), so no needle follows the plug-in; " +
            (settingsPath ? "set OutputPanel in " + *settingsPath + " to the slot the needle reads, "
                          : std::string("give the settings with --settings METER.ini ")) +
            "or choose the needle with --needle SUBJECT";
    return std::nullopt;
  }
  // A subject given with --needle takes the place of the plug-in's slot.
  const std::string subject = wantedSubject.value_or(slot);
  const std::optional<std::size_t> chosen = ChooseNeedle(panel, subject, sources.wantedLine, panelPath, warnings);
  if (!chosen) {
    // The "(OutputPanel N)" note is added only when the subject came from the settings rather than
    // from --needle.
    error =
        NoNeedle(panelPath, panel, subject, wantedSubject ? "" : " (OutputPanel " + std::to_string(outputPanel) + ")");
    return std::nullopt;
  }
  const PanelNeedle& needle = panel.needles[*chosen];
  // A needle chosen by --needle that ShowsSlot says does not show the plug-in's slot is still
  // previewed, with one of two warnings depending on whether OutputPanel names a slot at all.
  if (wantedSubject && !ShowsSlot(needle.subject, outputPanel)) {
    const std::string at = "the needle's Subject is " + needle.subject.text;
    warnings.Add(panelPath, needle.line,
                 meter::IsPanelSlot(outputPanel)
                     ? at + ", not the plug-in's slot " + slot + " (OutputPanel " + std::to_string(outputPanel) +
                           "): the page shows it as if the plug-in fed it"
                     : at + ", and OutputPanel " + std::to_string(outputPanel) +
                           " names no slot: the page shows the needle as if the plug-in fed it");
  }

  const PanelBackground& background = panel.background;
  // background.line is 0 only when the file has no [This] section.
  if (background.line == 0) {
    error = "dial: " + panelPath + " has no [This] section naming the background";
    return std::nullopt;
  }
  const std::string backgroundAt = panelPath + ':' + std::to_string(background.line);
  if (background.daytimeImage.empty()) {
    error = "dial: the [This] section at " + backgroundAt + " names no DaytimeImage";
    return std::nullopt;
  }
  ImageTrouble trouble = ImageTrouble::kNone;
  // For the background every trouble is an error, a missing file included, because the page has
  // nothing to draw the other elements on.
  const std::optional<PanelImage> backgroundImage = ReadPanelImage(findImage, background.daytimeImage, error, trouble);
  if (!backgroundImage) {
    // The reason already in error is kept, with the [This] line's place put in front of it.
    error = "dial: the background image of " + backgroundAt + ": " + error;
    return std::nullopt;
  }
  // page.inputs collects the path of every image used, starting with the background.
  page.inputs.push_back(backgroundImage->path);
  // The reader's problems are added after the settings and needle warnings, so they follow those
  // in the list.
  WarnAboutValues(panelPath, panel, warnings);

  // Every image of the panel's face: the background's night image, every
  // element's. One that does not decode whole stops the page: the first
  // such error is the one told.
  bool broken = false;
  // Reads the day image and then the night image named by one section. Empty names are skipped,
  // and once broken is set no further image is read, so error keeps the first broken image's
  // message.
  const auto readImages = [&](std::size_t line, const std::string& day, const std::string& night,
                              std::string_view whose, std::string_view instead, std::optional<PanelImage>& dayImage,
                              std::optional<PanelImage>& nightImage) {
    if (!day.empty() && !broken) {
      dayImage = ReadImageOrWarn(findImage, panelPath, day, line, std::string(whose) + " image", instead, warnings,
                                 broken, error);
    }
    if (!night.empty() && !broken) {
      nightImage = ReadImageOrWarn(findImage, panelPath, night, line, std::string(whose) + " NighttimeImage",
                                   "the page shows the day image at night", warnings, broken, error);
    }
    // Each image that was found, by day or by night, is added to page.inputs.
    for (const std::optional<PanelImage>* read : {&dayImage, &nightImage}) {
      if (*read) page.inputs.push_back((*read)->path);
    }
  };
  // The background's day image was read above, so an empty day name is passed, which leaves unused
  // unset and reads only the night image.
  std::optional<PanelImage> unused;
  std::optional<PanelImage> backgroundNight;
  readImages(background.line, "", background.nighttimeImage, "the background's", "", unused, backgroundNight);

  std::vector<std::string> needles;
  std::string chosenJson;
  for (std::size_t i = 0; i < panel.needles.size(); ++i) {
    const PanelNeedle& each = panel.needles[i];
    std::optional<PanelImage> image;
    std::optional<PanelImage> night;
    // Only the chosen needle is warned about a missing DaytimeImage; the other needles are drawn
    // as lines without comment.
    if (each.daytimeImage.empty() && i == *chosen) {
      warnings.Add(panelPath, each.line,
                   "the needle names no DaytimeImage: the cab shows nothing for it; the page draws a line instead");
    }
    readImages(each.line, each.daytimeImage, each.nighttimeImage, "the needle's",
               "the cab shows nothing for it; the page draws a line instead", image, night);
    // chosenJson is taken before "chosen" and "previewable" are added, so the "needle" object
    // lacks these two members that the "needles" entries have.
    JsonMembers members = NeedleMembers(each, image, night);
    if (i == *chosen) {
      chosenJson = JsonObject(members);
      page.summary = "the needle at " + panelPath + ':' + std::to_string(each.line) + " (Subject " +
                     each.subject.text + ") on " + backgroundImage->path;
    }
    members.emplace_back("chosen", JsonTruth(i == *chosen));
    members.emplace_back("previewable", JsonTruth(each.function.empty()));
    needles.push_back(JsonObject(members));
  }
  // This comes after the loop, so these warnings follow the image warnings of every needle.
  WarnAboutNeedle(panelPath, needle, warnings);

  std::vector<std::string> digitalNumbers;
  for (const PanelDigitalNumber& number : panel.digitalNumbers) {
    std::optional<PanelImage> image;
    std::optional<PanelImage> night;
    readImages(number.line, number.daytimeImage, number.nighttimeImage, "the [DigitalNumber]'s",
               "the cab shows nothing for it", image, night);
    digitalNumbers.push_back(DigitalNumberJson(number, image, night));
  }
  std::vector<std::string> digitalGauges;
  for (const PanelDigitalGauge& gauge : panel.digitalGauges) digitalGauges.push_back(DigitalGaugeJson(gauge));
  std::vector<std::string> linearGauges;
  for (const PanelLinearGauge& gauge : panel.linearGauges) {
    std::optional<PanelImage> image;
    std::optional<PanelImage> night;
    readImages(gauge.line, gauge.daytimeImage, gauge.nighttimeImage, "the [LinearGauge]'s",
               "the cab shows nothing for it", image, night);
    linearGauges.push_back(LinearGaugeJson(gauge, image, night));
  }
  // A broken image stops the page only here, after every image has been tried; error already holds
  // the first broken image's message.
  if (broken) return std::nullopt;
  // A Function replaces the subject, so the value such an element shows is
  // not the slot's: the page does not draw it.
  std::vector<std::string> notPreviewed;
  for (const PanelElement& element : PanelElements(panel)) {
    // Needles are skipped here because they carry their own "previewable" flag and WarnAboutNeedle
    // has already warned about the chosen one's Function.
    if (element.kind == PanelElementKind::kNeedle || element.function->empty()) continue;
    warnings.Add(panelPath, element.line,
                 "the [" + std::string(SectionName(element.kind)) + "] there has a Function, which replaces its Subject " +
                     element.subject->text + ": the page does not draw it");
    notPreviewed.push_back(JsonObject({{"section", JsonString(SectionName(element.kind))},
                                       {"line", JsonWhole(static_cast<long long>(element.line))},
                                       {"subject", JsonString(element.subject->text)}}));
  }
  std::vector<std::string> otherMeters;
  for (const DialMeter& other : sources.otherMeters) otherMeters.push_back(MeterJson(other));

  std::vector<std::string> warningTexts;
  // The JSON list holds the texts as PageText formats them, while page.warnings keeps the
  // structured records in the same order.
  for (const DialWarning& warning : warnings.list()) warningTexts.push_back(JsonString(PageText(warning)));
  page.warnings = warnings.list();
  // The background object is written as ImageJson would write it, plus its night image and
  // transparent colour.
  page.data = JsonObject({
      {"tool", JsonString("meterctl " METER_VERSION_TEXT)},
      {"panelFile", JsonString(panelPath)},
      {"tablePath", JsonStringOrNull(tablePath)},
      {"settingsPath", JsonStringOrNull(settingsPath)},
      {"outputPanel", std::to_string(outputPanel)},
      {"developMode", std::to_string(config.developMode)},
      {"input", InputJson(config.inputData)},
      {"points", PointsJson(table)},
      // The table's bytes as read: Save compares the file with them, so that
      // it never replaces a table changed since without saying so.
      {"tableBytes", tablePath ? JsonString(Base64(sources.tableText)) : "null"},
      {"background",
       JsonObject({{"src", JsonString("data:" + std::string(backgroundImage->mediaType) + ";base64," +
                                      Base64(backgroundImage->bytes))},
                   {"width", JsonWhole(backgroundImage->size.width)},
                   {"height", JsonWhole(backgroundImage->size.height)},
                   {"nighttimeImage", ImageOrNull(backgroundNight)},
                   {"transparentColor", JsonString(FormatColor(background.transparentColor))}})},
      {"otherMeters", JsonArray(otherMeters)},
      {"needle", chosenJson},
      {"needles", JsonArray(needles)},
      {"digitalNumbers", JsonArray(digitalNumbers)},
      {"digitalGauges", JsonArray(digitalGauges)},
      {"linearGauges", JsonArray(linearGauges)},
      {"notPreviewed", JsonArray(notPreviewed)},
      {"warnings", JsonArray(warningTexts)},
  });
  return page;
}

std::optional<DialPage> MakeTrainDialPage(const std::vector<TrainFile>& files, const TrainFolder& folder,
                                          std::size_t needle, const std::string& root, const CodePage932Decoder& decode,
                                          std::string& error) {
  // An out-of-range needle index, or a folder without a panel file or panel path, gives one error,
  // and MakeDialPage is never called.
  if (needle >= folder.needles.size() || !folder.panel || !folder.panelPath) {
    error = "dial: the train folder has no such needle";
    return std::nullopt;
  }
  const TrainNeedle& shown = folder.needles[needle];
  // shown.meter indexes folder.meters, the same index that the loop below uses to leave the shown
  // meter out.
  const TrainMeter& meter = folder.meters[shown.meter];
  // Paths as meterctl names the files of the folder root.
  const auto named = [&](const std::string& path) { return root.empty() ? path : root + '/' + path; };
  // Looks a file up by its exact path and gives empty bytes when no file has that path, so an
  // unlisted panel file reads as an empty one.
  const auto bytesOf = [&](const std::string& path) {
    const auto file =
        std::find_if(files.begin(), files.end(), [&](const TrainFile& each) { return each.path == path; });
    return file == files.end() ? std::string() : file->bytes;
  };
  DialSources sources;
  sources.panelPath = named(*folder.panelPath);
  sources.panelText = bytesOf(*folder.panelPath);
  if (meter.settings) {
    sources.settingsPath = named(*meter.settings);
    sources.settings = SettingsFromFile(*sources.settingsPath, bytesOf(*meter.settings));
  }
  if (meter.table) {
    sources.tablePath = named(*meter.table);
    sources.tableText = bytesOf(*meter.table);
  }
  // The subject and line of the folder's needle are both passed in, so ChooseNeedle finds exactly
  // that needle, even among needles that share its subject.
  sources.wantedSubject = SlotSubject(shown.slot);
  sources.wantedLine = folder.panel->needles[shown.needle].line;
  // Every meter but the shown one goes in with its dll path named from the root, for the page's
  // list of other meters.
  for (std::size_t m = 0; m < folder.meters.size(); ++m) {
    if (m != shown.meter) sources.otherMeters.push_back({named(folder.meters[m].dll), folder.meters[m].config});
  }
  // The finder looks image names up among the folder's files through FindPanelImageFile. A name
  // that finds nothing is missing, with asNamed quoted in the reason; any file that is found is
  // returned, so this finder never reports an unshowable file.
  sources.findImage = [&](std::string_view name, bool& missing, std::string& why) -> std::optional<ImageFile> {
    std::string asNamed;
    const TrainFile* file = FindPanelImageFile(files, folder, name, decode, asNamed);
    missing = file == nullptr;
    if (missing) {
      why = "cannot find " + Quoted(asNamed) + " in the folder of " + sources.panelPath + " (in any letter case)";
      return std::nullopt;
    }
    return ImageFile{named(file->path), file->bytes};
  };
  return MakeDialPage(sources, error);
}

}  // namespace meterctl
