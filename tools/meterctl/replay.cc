// meterctl replay: feeds a scenario's frames through the plug-in and prints
// the output slot per frame. Three steps: read the scenario, choose the
// target (the plug-in's core on given files, or the real DLL), run the frames.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>

#include "files/settings_file.h"
#include "meter/c_text.h"
#include "meter/dev_keys.h"
#include "meter/meter_update.h"
#include "plugin/plugin.h"
#include "tools/common/numbers.h"
#include "tools/common/text.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/input_files.h"
#include "tools/meterctl/output_file.h"
#include "tools/meterctl/report.h"
#include "tools/meterctl/settings_report.h"
#include "tools/meterctl/system.h"

namespace meterctl {
namespace {

// A scenario's column: what its cells set before a frame.
enum class ColumnKind { kVehicleField, kPanelEntry, kSoundEntry, kKeys };

struct ColumnName {
  std::string_view name;  // as the header writes it, in any letter case; panel and sound take an entry number
  ColumnKind kind;
  float meter::VehicleState::*field;  // kVehicleField only
};

constexpr ColumnName kColumnNames[] = {
    {"speed", ColumnKind::kVehicleField, &meter::VehicleState::speed},
    {"current", ColumnKind::kVehicleField, &meter::VehicleState::current},
    {"bc", ColumnKind::kVehicleField, &meter::VehicleState::brakeCylinder},
    {"mr", ColumnKind::kVehicleField, &meter::VehicleState::mainReservoir},
    {"er", ColumnKind::kVehicleField, &meter::VehicleState::equalisingReservoir},
    {"bp", ColumnKind::kVehicleField, &meter::VehicleState::brakePipe},
    {"panel", ColumnKind::kPanelEntry, nullptr},
    {"sound", ColumnKind::kSoundEntry, nullptr},
    {"keys", ColumnKind::kKeys, nullptr},
};

struct Column {
  const ColumnName* name;
  std::size_t entry = 0;  // kPanelEntry, kSoundEntry

  friend bool operator==(const Column&, const Column&) = default;
};

// One frame: the cells it gives (an empty cell keeps the previous value) and
// the plug-in keys pressed before it.
struct ScenarioFrame {
  std::vector<std::pair<Column, double>> values;
  std::vector<int32_t> keys;
};

struct Scenario {
  std::vector<ScenarioFrame> frames;
};

// "speed, current, bc, mr, er, bp, panelN, soundN, keys"
std::string ColumnList() {
  std::string list;
  for (const ColumnName& column : kColumnNames) {
    if (!list.empty()) list += ", ";
    list += column.name;
    if (column.kind == ColumnKind::kPanelEntry || column.kind == ColumnKind::kSoundEntry) list += 'N';
  }
  return list;
}

std::vector<std::string_view> SplitCells(std::string_view line) {
  std::vector<std::string_view> cells;
  for (;;) {
    const std::size_t comma = line.find(',');
    cells.push_back(meter::TrimCSpace(line.substr(0, comma)));
    if (comma == std::string_view::npos) return cells;
    line.remove_prefix(comma + 1);
  }
}

// A column name, in any letter case: one of kColumnNames, the array ones
// followed by an entry number 0-255.
std::optional<Column> ParseColumn(std::string_view text) {
  for (const ColumnName& column : kColumnNames) {
    const bool entry = column.kind == ColumnKind::kPanelEntry || column.kind == ColumnKind::kSoundEntry;
    if (!entry) {
      if (meter::EqualsIgnoringCase(text, column.name)) return Column{&column};
      continue;
    }
    const std::string_view number = text.substr(std::min(text.size(), column.name.size()));
    if (!meter::EqualsIgnoringCase(text.substr(0, column.name.size()), column.name) || number.empty() ||
        number.find_first_not_of("0123456789") != std::string_view::npos) {
      continue;
    }
    std::string ignored;
    const std::optional<int32_t> index = ParseInteger(number, ignored);
    if (index && *index >= 0 && *index < meter::kHostArraySize)
      return Column{&column, static_cast<std::size_t>(*index)};
  }
  return std::nullopt;
}

// The header row: every cell names a column, no column twice.
std::optional<std::vector<Column>> ReadHeaderRow(const std::vector<std::string_view>& cells, std::string& error) {
  std::vector<Column> columns;
  for (const std::string_view text : cells) {
    const std::optional<Column> column = ParseColumn(text);
    if (!column) {
      error = "unknown column " + Quoted(text) + " (" + ColumnList() + ")";
      return std::nullopt;
    }
    if (std::find(columns.begin(), columns.end(), *column) != columns.end()) {
      error = "column " + Quoted(text) + " is named twice";
      return std::nullopt;
    }
    columns.push_back(*column);
  }
  return columns;
}

// A keys cell: key numbers separated by blanks, each one the host sends.
bool ReadKeyCell(std::string_view cell, std::vector<int32_t>& keys, std::string& error) {
  while (!(cell = meter::TrimCSpace(cell)).empty()) {
    const std::size_t blank = std::min(cell.find_first_of(" \t"), cell.size());
    const std::optional<int32_t> key = ParseInteger(cell.substr(0, blank), error);
    if (!key) return false;
    if (*key < 0 || *key >= meter::kHostKeyCount) {
      error = "key " + std::to_string(*key) + " is not one the simulator sends (its plug-in keys are 0-" +
              std::to_string(meter::kHostKeyCount - 1) + ")";
      return false;
    }
    keys.push_back(*key);
    cell.remove_prefix(blank);
  }
  return true;
}

// A cell's value: a float the host could hand over for the vehicle's
// fields, an int32 for array entries.
std::optional<double> ParseValue(ColumnKind kind, std::string_view cell, std::string& error) {
  if (kind == ColumnKind::kPanelEntry || kind == ColumnKind::kSoundEntry) {
    const std::optional<int32_t> entry = ParseInteger(cell, error);
    if (!entry) return std::nullopt;
    return *entry;
  }
  const std::optional<double> value = ParseNumber(cell, error);
  if (!value) return std::nullopt;
  if (!(std::fabs(*value) <= std::numeric_limits<float>::max())) {
    error = Quoted(cell) + " is outside the float32 range a host hands over";
    return std::nullopt;
  }
  return value;
}

// A frame row: at most one cell per column.
std::optional<ScenarioFrame> ReadFrameRow(const std::vector<std::string_view>& cells,
                                          const std::vector<Column>& columns, std::string& error) {
  if (cells.size() > columns.size()) {
    error = "more cells than columns";
    return std::nullopt;
  }
  ScenarioFrame frame;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].empty()) continue;
    std::string why;
    const ColumnKind kind = columns[i].name->kind;
    if (kind == ColumnKind::kKeys) {
      if (ReadKeyCell(cells[i], frame.keys, why)) continue;
    } else if (const std::optional<double> value = ParseValue(kind, cells[i], why)) {
      frame.values.emplace_back(columns[i], *value);
      continue;
    }
    error = "cell " + std::to_string(i + 1) + ": " + why;
    return std::nullopt;
  }
  return frame;
}

std::optional<Scenario> ReadScenario(const std::string& path, std::string_view text, std::ostream& err,
                                     std::string& error) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    Reporter(err).Warn(path, 1, "the file starts with a UTF-8 byte-order mark, which is skipped");
    text.remove_prefix(3);
  }
  Scenario scenario;
  std::optional<std::vector<Column>> columns;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = meter::TrimCSpace(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> cells = SplitCells(line);
    std::string why;
    if (!columns) {
      columns = ReadHeaderRow(cells, why);
      if (columns) continue;
    } else if (std::optional<ScenarioFrame> frame = ReadFrameRow(cells, *columns, why)) {
      scenario.frames.push_back(std::move(*frame));
      continue;
    }
    error = path + ":" + std::to_string(lineNumber) + ": " + why;
    return std::nullopt;
  }
  if (!columns) {
    error = path + ": no header line naming the columns";
    return std::nullopt;
  }
  return scenario;
}

// The plug-in's core with its own state, fed like the DLL. What key 0 would
// copy is dropped: the user's clipboard is left alone.
class CoreTarget : public FrameTarget {
 public:
  explicit CoreTarget(meter::MeterConfig config) : config_(std::move(config)) {}
  void KeyDown(int32_t key) override { static_cast<void>(meter::HandleDevKey(state_, config_, key)); }
  void Elapse(const meter::VehicleState& vehicle, int32_t* panel, int32_t* sound) override {
    meter::Handles handles{};
    meter::UpdateMeter(state_, config_, vehicle, panel, sound, handles);
  }

 private:
  meter::MeterState state_;
  const meter::MeterConfig config_;
};

struct Target {
  std::unique_ptr<FrameTarget> frames;
  int32_t outputPanel = -1;  // as the target's settings say
};

// What the author should know before the frames: the settings in force and
// where they came from, and why the plug-in may show nothing at all or not
// the table's values. What the defaults cause is told about settingsFile,
// where it is mended (about no file when there is none).
void SayBeforeTheFrames(const SettingsInForce& settings, std::size_t points, const std::string& settingsFile,
                        std::ostream& err) {
  Reporter reporter(err);
  reporter.Say({}, 0, DescribeSettings(settings));
  WarnAboutTooFewPoints(reporter, {}, points);
  ReportSettingsFindings(reporter, settings, settingsFile);
  if (!meter::IsPanelSlot(settings.config.outputPanel)) {
    reporter.Note({}, 0, "every frame shows '-': no slot receives the panel value");
  }
}

// The real DLL, which reads its own files; the slot it writes follows its
// settings as it reads them: ./ATS.INI, then the .ini beside it (which it
// has created by now if it was missing).
std::optional<Target> OpenDll(const std::string& path, std::ostream& err, std::string& error) {
  std::string absolutePath;
  Target target;
  target.frames = OpenPluginDll(path, absolutePath, error);
  if (!target.frames) return std::nullopt;
  meter::Platform& platform = meter::DefaultPlatform();
  const std::size_t length = Utf16Length(absolutePath);
  std::optional<std::string> tablePath = meter::TablePathFor(absolutePath);
  std::optional<std::string> settingsPath = meter::SettingsPathFor(absolutePath);
  if (length > meter::kModulePathMax) {
    Reporter(err).Warn({}, 0,
                       "the DLL's path is " + std::to_string(length) + " characters long: the plug-in finds its " +
                           "own path only up to " + std::to_string(meter::kModulePathMax) +
                           ", so it reads no table and no settings beside it and creates none; move it to a shorter "
                           "path");
    tablePath.reset();
    settingsPath.reset();
  }
  std::size_t points = 0;
  if (tablePath) {
    std::string why;
    if (const std::optional<meter::CalibrationTable> table = ReadTable(*tablePath, why)) {
      points = table->size();
    } else {
      std::string warning = "the plug-in finds no table beside the DLL: " + why;
      if (platform.TestEntry(*tablePath + ".txt") == meter::EntryState::kPresent) {
        warning += "; there is " + *tablePath + ".txt: an editor added .txt, rename it";
      }
      Reporter(err).Warn({}, 0, warning);
    }
  }
  std::optional<SettingsInForce> settings = ReadSettingsWithOrigins(settingsPath, error);
  if (!settings) settings = ReadSettingsWithOrigins(std::nullopt, error);
  if (!settings) return std::nullopt;
  SayBeforeTheFrames(*settings, points, settingsPath.value_or(std::string(meter::kDefaultSettingsPath)), err);
  target.outputPanel = settings->config.outputPanel;
  return target;
}

// The plug-in's core on the given table and settings files.
std::optional<Target> OpenCore(const std::string& table, const std::optional<std::string>& settingsPath,
                               std::ostream& err, std::string& error) {
  std::optional<SettingsInForce> settings = ReadSettingsWithOrigins(settingsPath, error);
  if (!settings) return std::nullopt;
  std::optional<meter::CalibrationTable> points = ReadTable(table, error);
  if (!points) return std::nullopt;
  SayBeforeTheFrames(*settings, points->size(), settingsPath.value_or(std::string()), err);
  meter::MeterConfig config = std::move(settings->config);
  config.table = std::move(*points);
  Target target;
  target.outputPanel = config.outputPanel;
  target.frames = std::make_unique<CoreTarget>(std::move(config));
  return target;
}

void RunFrames(const Scenario& scenario, FrameTarget& target, int32_t slot, std::ostream& out) {
  const bool slotValid = meter::IsPanelSlot(slot);
  out << "frame,panel" << (slotValid ? std::to_string(slot) : std::string()) << '\n';
  meter::VehicleState vehicle{};
  std::array<int32_t, meter::kHostArraySize> panel{};
  std::array<int32_t, meter::kHostArraySize> sound{};
  std::size_t number = 0;
  for (const ScenarioFrame& frame : scenario.frames) {
    for (const auto& [column, value] : frame.values) {
      switch (column.name->kind) {
        case ColumnKind::kVehicleField: vehicle.*column.name->field = static_cast<float>(value); break;
        case ColumnKind::kPanelEntry: panel[column.entry] = static_cast<int32_t>(value); break;
        case ColumnKind::kSoundEntry: sound[column.entry] = static_cast<int32_t>(value); break;
        case ColumnKind::kKeys: break;
      }
    }
    for (const int32_t key : frame.keys) target.KeyDown(key);
    target.Elapse(vehicle, panel.data(), sound.data());
    out << ++number << ',';
    if (slotValid) {
      out << panel[static_cast<std::size_t>(slot)];
    } else {
      out << '-';
    }
    out << '\n';
  }
}

int Replay(const Arguments& args, std::ostream& out, std::ostream& err) {
  const auto& positional = args.positional();
  const std::optional<std::string> table = args.Value("--table");
  const std::optional<std::string> plugin = args.Value("--plugin");
  const std::optional<std::string> settings = args.Value("--settings");
  if (positional.size() != 1 || table.has_value() == plugin.has_value()) {
    return Fail(err, "replay: a scenario and either --table or --plugin are needed");
  }
  if (plugin && settings) {
    return Fail(err,
                "replay: --settings cannot be used with --plugin: the DLL reads ./ATS.INI and its own "
                ".ini, and so does replay");
  }
  std::string error;
  std::optional<int32_t> slot;
  if (const auto text = args.Value("--slot")) {
    slot = ParseInteger(*text, error);
    if (!slot) return Fail(err, "replay: --slot: " + error);
  }
  const std::string& path = positional[0];
  const std::optional<std::string> text = ReadInput(path, error);
  if (!text) return Fail(err, error);
  const std::optional<Scenario> scenario = ReadScenario(path, *text, err, error);
  if (!scenario) return Fail(err, error);
  std::optional<Target> target = plugin ? OpenDll(*plugin, err, error) : OpenCore(*table, settings, err, error);
  if (!target) return Fail(err, error);
  return WithOutput(args, out, err, [&](std::ostream& framesOut) {
    RunFrames(*scenario, *target->frames, slot.value_or(target->outputPanel), framesOut);
    return 0;
  });
}

constexpr OptionSpec kReplayOptions[] = {
    {"--table", true}, {"--settings", true}, {"--plugin", true}, {"--slot", true}, {"-o", true, "--output"}};

}  // namespace

const Command kReplayCommand = {
    "replay",
    "feed a scenario's frames through the plug-in",
    kReplayOptions,
    Replay,
};

}  // namespace meterctl
