/*
 * Reads one settings profile into a SettingsInForce and checks settings files for what the plug-in
 * reads otherwise than an author meant. SettingsFromFile parses the bytes and takes each entry of
 * meter::kSettings from the settings section over the default MeterConfig. It records each origin
 * at the same index, so origins and kSettings stay parallel. CheckSettings parses each kept file
 * again, runs CheckEncoding then CheckLines on it, and adds findings about the resulting config.
 * It then sorts all findings by file order and line.
 */
#include "tools/train/settings_check.h"

#include <algorithm>
#include <map>

#include "meter/c_text.h"
#include "meter/input_source.h"
#include "platform/platform.h"
#include "platform/portable/ini_profile.h"
#include "tools/common/text.h"

namespace meterctl {
namespace {

using Line = meter::ProfileLine;

// One optional sign, then at least one digit and nothing else: "+12" and "-3" pass; "-", "" and
// "0x14" fail.
bool IsPlainDecimal(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The setting a misspelt key most likely meant: the same letters without
// blanks, '_' or '-', or a misspelling of it.
const meter::Setting* LikelySetting(std::string_view name) {
  // Lower-cases the name and drops blanks, tabs, '_' and '-', so "Output_Panel" becomes
  // "outputpanel"; the keys it is compared with are only lower-cased.
  std::string squeezed;
  for (const char c : name) {
    if (c != ' ' && c != '_' && c != '-' && c != '\t') squeezed += meter::ToLowerAscii(c);
  }
  const meter::Setting* likely = nullptr;
  // Starting one above kMostEditsOfAMisspelling admits only keys within that many edits. The
  // strict '<' keeps the earlier setting of kSettings on a tie, and nullptr comes back when no key
  // is close enough.
  std::size_t best = kMostEditsOfAMisspelling + 1;
  for (const meter::Setting& setting : meter::kSettings) {
    std::string key;
    for (const char c : setting.key) key += meter::ToLowerAscii(c);
    const std::size_t distance = squeezed == key ? 0 : EditDistance(squeezed, key);
    if (distance < best) {
      best = distance;
      likely = &setting;
    }
  }
  return likely;
}

std::string SettingNames() {
  std::string names;
  for (const meter::Setting& setting : meter::kSettings) {
    if (!names.empty()) names += ", ";
    names += setting.key;
  }
  return names;
}

// The first setting whose key ProfileNamesMatch accepts, the same comparison the section names
// get; nullptr for an unknown key.
const meter::Setting* SettingNamed(std::string_view name) {
  for (const meter::Setting& setting : meter::kSettings) {
    if (meter::ProfileNamesMatch(name, setting.key)) return &setting;
  }
  return nullptr;
}

// Where the setting in force for the field came from (InputData: nullptr).
const SettingOrigin& OriginOf(const SettingsInForce& settings, int32_t meter::MeterConfig::*field) {
  // Searches kSettings for the entry whose integer member is field; passing nullptr finds the
  // entry that has no integer member. The loop stops at the last index, so a field matching no
  // entry gets the last entry's origin.
  std::size_t i = 0;
  while (i + 1 < meter::kSettings.size() && meter::kSettings[i].integer != field) ++i;
  return settings.origins[i];
}

// The input keywords as an author writes them: "SPEED, ..., PANELn, SOUNDn
// with n 0-255".
std::string KeywordList() {
  // Keywords other than vehicle fields take an entry number and so get an 'n' appended: "PANEL" is
  // written "PANELn".
  std::string list;
  for (const meter::InputKeyword& keyword : meter::kInputKeywords) {
    if (!list.empty()) list += ", ";
    list += keyword.text;
    if (keyword.kind != meter::InputKind::kVehicleField) list += 'n';
  }
  return list + " with n 0-" + std::to_string(meter::kHostArraySize - 1);
}

const std::string kSection = "[" + std::string(meter::kSettingsSection) + "]";

void CheckEncoding(const SettingsFile& file, const meter::ProfileText& text, std::vector<SettingsFinding>& findings) {
  switch (text.encoding) {
    case meter::ProfileEncoding::kUtf8:
      findings.push_back({file.path, 1, true,
                          "the file starts with a UTF-8 byte-order mark: Wine's profile service skips it, "
                          "Windows' may not, and then finds no section on the first line; save the file "
                          "without it"});
      break;
    case meter::ProfileEncoding::kUtf16BigEndian:
      findings.push_back({file.path, 0, true,
                          "the file is UTF-16 big endian: Wine's profile service reads it, Windows' may not; "
                          "save it as ANSI or as UTF-16 little endian (\"Unicode\")"});
      break;
    case meter::ProfileEncoding::kUtf16LittleEndian:
      findings.push_back({file.path, 0, false, "the file is UTF-16 (\"Unicode\"): the profile service reads it"});
      break;
    case meter::ProfileEncoding::kCodePage:
      if (file.bytes.find('\0') != std::string::npos) {
        findings.push_back({file.path, 0, true,
                            "the file holds NUL bytes (UTF-16 saved without its byte-order mark?): the profile "
                            "service reads a name or a value only up to a NUL"});
      }
      break;
  }
}

// Walks the parsed lines once, keeping the current section. Only key lines inside the first
// settings section are checked as settings; keys elsewhere warn only when they would be lost. Each
// line yields at most one warning, since every branch before the last check ends in continue.
void CheckLines(const SettingsFile& file, const meter::ProfileText& text, std::vector<SettingsFinding>& findings) {
  const auto warn = [&](std::size_t line, std::string message) {
    findings.push_back({file.path, line, true, std::move(message)});
  };
  std::optional<std::string> section;  // nothing above the first section header
  std::size_t firstData = 0;           // the line of the first [DATA], 0 before it
  bool inFirstData = false;
  std::map<const meter::Setting*, std::size_t> given;  // in the first [DATA]: the line that gives each
  for (const Line& line : text.lines) {
    if (line.kind == Line::Kind::kSection) {
      section = line.name;
      const bool data = meter::ProfileNamesMatch(line.name, meter::kSettingsSection);
      // firstData doubles as the 'seen' flag: it is 0 until the first settings header, then holds
      // that header's line number, which this message quotes.
      if (data && firstData != 0) {
        warn(line.number, "a second " + kSection + " section (the first is on line " + std::to_string(firstData) +
                              "): the profile service reads only the first, so nothing in this one is read");
      }
      // Only the first settings header opens a checked section; any later section, settings or
      // not, clears inFirstData.
      inFirstData = data && firstData == 0;
      if (inFirstData) firstData = line.number;
      continue;
    }
    if (line.kind != Line::Kind::kKey) continue;
    // A header without ']' is parsed as a key. Where the lines below it end up depends on whether
    // a section is already open, so the message differs.
    if (line.unclosedSection) {
      warn(line.number, Quoted(line.name) + " lacks its closing ']': the profile service reads the line as a key, " +
                            (section ? "not as a section header; the lines below it stay in [" + *section + "]"
                                     : std::string("not as a section header; the lines below it belong to no "
                                                   "section and are never read")));
      continue;
    }
    const meter::Setting* setting = SettingNamed(line.name);
    if (!section) {
      warn(line.number, "key " + Quoted(line.name) +
                            " stands above every section: the plug-in never reads it; move "
                            "it below " +
                            kSection);
      continue;
    }
    // Outside the first settings section only a known setting name warns, and not inside a later
    // settings section: that section already got its own warning at its header, so its keys are
    // not reported again.
    if (!inFirstData) {
      if (setting != nullptr && !meter::ProfileNamesMatch(*section, meter::kSettingsSection)) {
        warn(line.number, std::string(setting->key) + " under [" + *section +
                              "] is never read: the plug-in reads "
                              "only " +
                              kSection);
      }
      continue;
    }
    // An unknown key in the settings section lists every setting and, when LikelySetting finds one
    // close enough, suggests it.
    if (setting == nullptr) {
      std::string message = Quoted(line.name) + " is not a setting the plug-in reads (" + SettingNames() + ")";
      if (const meter::Setting* likely = LikelySetting(line.name)) {
        message += "; did you mean " + std::string(likely->key) + "?";
      }
      warn(line.number, message);
      continue;
    }
    // try_emplace keeps the first line for each setting, so every repeat names that line. A key is
    // recorded even when it has no '=', so a later line with '=' is reported as a repeat.
    const auto [earlier, first] = given.try_emplace(setting, line.number);
    if (!first) {
      warn(line.number, std::string(setting->key) + " is given again (first on line " +
                            std::to_string(earlier->second) + "): the profile service takes the first");
      continue;
    }
    if (!line.value) {
      warn(line.number, std::string(setting->key) + " has no '=': the line sets nothing");
      continue;
    }
    // The value is unquoted before it is judged. An empty integer value is not flagged here, and
    // text settings are never checked for form.
    const std::string value = meter::UnquoteProfileValue(*line.value);
    // For example, OutputPanel=0x14 warns and shows what ParseProfileInt makes of "0x14".
    if (setting->integer != nullptr && !value.empty() && !IsPlainDecimal(value)) {
      warn(line.number, std::string(setting->key) + " " + Quoted(value) +
                            " is not a plain decimal integer: Wine's profile service reads it as " +
                            std::to_string(meter::ParseProfileInt(value)) +
                            ", Windows' may read it otherwise (hexadecimal, octal, text after the digits); write it "
                            "in decimal");
    }
  }
  if (firstData == 0) {
    warn(0, "there is no " + kSection + " section: the plug-in reads none of its settings from this file");
  }
}

}  // namespace

// Lists the files in reading order joined by ", then ", or "defaults" when none was read. Then
// comes each setting in kSettings order with its value: the integer through its member pointer, or
// else the quoted input text. Its origin follows as file:line, or "(the default)" when no file set
// it.
std::string DescribeSettings(const SettingsInForce& settings) {
  std::string order;
  for (const SettingsFile& file : settings.files) order += (order.empty() ? "" : ", then ") + file.path;
  std::string description =
      "settings in force, as the plug-in reads them (" + (order.empty() ? std::string("defaults") : order) + "): ";
  for (std::size_t i = 0; i < meter::kSettings.size(); ++i) {
    const meter::Setting& setting = meter::kSettings[i];
    if (i > 0) description += ", ";
    description += std::string(setting.key) + " ";
    description += setting.integer != nullptr ? std::to_string(settings.config.*setting.integer)
                                              : Quoted(settings.config.inputData.text());
    const SettingOrigin& origin = settings.origins[i];
    description +=
        origin.file.empty() ? " (the default)" : " (" + origin.file + ":" + std::to_string(origin.line) + ")";
  }
  return description;
}

std::vector<SettingsFinding> CheckSettings(const SettingsInForce& settings) {
  std::vector<SettingsFinding> findings;
  for (const SettingsFile& file : settings.files) {
    // Each file is parsed again from its kept bytes, so these checks see the same lines
    // SettingsFromFile read.
    const meter::ProfileText text = meter::ParseProfile(file.bytes);
    CheckEncoding(file, text, findings);
    CheckLines(file, text, findings);
  }
  // A meter reading the slot it writes sees its own last output.
  const meter::MeterConfig& config = settings.config;
  const meter::InputSource& source = config.inputData.source();
  // For example, InputData PANEL20 with OutputPanel 20 reads the slot the meter writes, so each
  // frame reads the previous frame's output.
  if (source.keyword != nullptr && source.keyword->kind == meter::InputKind::kPanelEntry &&
      source.entry == config.outputPanel) {
    // nullptr selects the origin of the text setting, the one with no integer member.
    const SettingOrigin& origin = OriginOf(settings, nullptr);
    findings.push_back({origin.file, origin.line, true,
                        "InputData " + Quoted(config.inputData.text()) + " reads panel slot " +
                            std::to_string(source.entry) +
                            ", the one OutputPanel writes: the meter feeds on itself (each frame's input is the "
                            "last frame's output)"});
  }
  // When no keyword is recognised, the upper-cased text is tried, and only if that names an input
  // does the message suggest it: "speed" becomes "SPEED".
  if (source.keyword == nullptr) {
    const SettingOrigin& origin = OriginOf(settings, nullptr);
    // Keywords compare case-sensitively: "speed" is no input, "SPEED" is.
    std::string capitals = config.inputData.text();
    for (char& c : capitals) c = meter::ToUpperAscii(c);
    const std::string advice =
        meter::InputSetting(capitals).source().keyword != nullptr ? "; write it in capitals: " + capitals : "";
    findings.push_back({origin.file, origin.line, true,
                        "InputData " + Quoted(config.inputData.text()) + " names no known input (" + KeywordList() +
                            "): " + std::string(kNoInputEffect) + advice});
  }
  if (!meter::IsPanelSlot(config.outputPanel)) {
    const SettingOrigin& origin = OriginOf(settings, &meter::MeterConfig::outputPanel);
    findings.push_back({origin.file, origin.line, true,
                        "OutputPanel " + std::to_string(config.outputPanel) + " is outside 0-" +
                            std::to_string(meter::kHostArraySize - 1) + ": the plug-in writes no panel slot"});
  }
  // This is a note, not a warning: the slot then ignores the table, and the note shows the author
  // why.
  if (config.developMode != 0) {
    const SettingOrigin& origin = OriginOf(settings, &meter::MeterConfig::developMode);
    findings.push_back({origin.file, origin.line, false,
                        "developer mode is on: the slot shows the hand-set value the plug-in keys step, not the "
                        "table's"});
  }
  // Each file's findings in line order, the files in the order read.
  const auto fileOrder = [&](const std::string& file) {
    // Gives the index of the file among settings.files. A finding whose file is not there, such as
    // one about a default (empty file), gets files.size() and sorts after every file's findings.
    std::size_t index = 0;
    while (index < settings.files.size() && settings.files[index].path != file) ++index;
    return index;
  };
  std::stable_sort(findings.begin(), findings.end(), [&](const SettingsFinding& a, const SettingsFinding& b) {
    const std::size_t fileA = fileOrder(a.file);
    const std::size_t fileB = fileOrder(b.file);
    return fileA != fileB ? fileA < fileB : a.line < b.line;
  });
  return findings;
}

std::size_t LineSetting(const meter::ProfileText& text, const meter::Setting& setting) {
  const Line* line = meter::FindProfileKey(text, meter::kSettingsSection, setting.key);
  // A text setting takes any text after '='; an integer one only a text that
  // is not empty, else the service gives the value in force.
  if (line == nullptr || !line->value) return 0;
  // An integer key written with nothing or only empty quotes after '=' unquotes to empty, so it
  // gets 0 although the key exists.
  if (setting.integer != nullptr && meter::UnquoteProfileValue(*line->value).empty()) return 0;
  return line->number;
}

// Starts from a default-constructed config, so a setting the file does not give keeps its default
// and an origin with no file. Each found value is stored through the setting's member pointer, or
// into inputData for the setting without one.
SettingsInForce SettingsFromFile(const std::string& path, std::string bytes) {
  SettingsInForce settings;
  const meter::ProfileText text = meter::ParseProfile(bytes);
  for (std::size_t i = 0; i < meter::kSettings.size(); ++i) {
    const meter::Setting& setting = meter::kSettings[i];
    if (setting.integer != nullptr) {
      const std::optional<int32_t> value = meter::ProfileIntValue(text, meter::kSettingsSection, setting.key);
      if (!value) continue;
      settings.config.*setting.integer = *value;
    } else {
      std::optional<std::string> value = meter::ProfileStringValue(text, meter::kSettingsSection, setting.key);
      if (!value) continue;
      settings.config.inputData = std::move(*value);
    }
    // Uses the same index i as kSettings, so origins stays parallel to it; the line comes from
    // LineSetting and is 0 when no line sets the value.
    settings.origins[i] = {path, LineSetting(text, setting)};
  }
  // The bytes are moved in only after every use of the parse, and they are kept so that
  // CheckSettings can parse them again.
  settings.files.push_back({path, std::move(bytes)});
  return settings;
}

}  // namespace meterctl
