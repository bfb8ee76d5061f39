// meterctl replay: feeds a scenario's frames through the plug-in and prints
// the output slot per frame. Three steps: read the scenario, choose the
// target (the plug-in's core on given files, or the real DLL), run the frames.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <ostream>

#include "files/settings_file.h"
#include "meter/dev_keys.h"
#include "meter/meter_update.h"
#include "platform/portable/portable_platform.h"
#include "plugin/plugin.h"
#include "tools/meterctl/command.h"
#include "tools/meterctl/meterctl.h"
#include "tools/meterctl/system.h"

namespace meterctl {
namespace {

// What a scenario cell sets before a frame.
enum class Column { kSpeed, kCurrent, kBc, kMr, kEr, kBp, kPanel, kSound, kKeys };

struct ColumnSpec {
  Column column;
  std::size_t entry = 0;  // kPanel, kSound
};

// One frame: the cells it gives (an empty cell keeps the previous value) and
// the plug-in keys pressed before it.
struct ScenarioFrame {
  std::vector<std::pair<ColumnSpec, double>> values;
  std::vector<int32_t> keys;
};

struct Scenario {
  std::vector<ScenarioFrame> frames;
};

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> SplitCells(std::string_view line) {
  std::vector<std::string_view> cells;
  for (;;) {
    const std::size_t comma = line.find(',');
    cells.push_back(Trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) return cells;
    line.remove_prefix(comma + 1);
  }
}

// A column name, in any letter case.
std::optional<ColumnSpec> ParseColumn(std::string_view name) {
  static const std::pair<std::string_view, Column> kNames[] = {
      {"speed", Column::kSpeed}, {"current", Column::kCurrent}, {"bc", Column::kBc},
      {"mr", Column::kMr},       {"er", Column::kEr},           {"bp", Column::kBp},
      {"keys", Column::kKeys}};
  const std::string lower = Lower(name);
  for (const auto& [text, column] : kNames) {
    if (lower == text) return ColumnSpec{column};
  }
  for (const auto& [prefix, column] : {std::pair{"panel", Column::kPanel}, std::pair{"sound", Column::kSound}}) {
    const std::string_view p = prefix;
    if (!lower.starts_with(p) || lower.size() == p.size() ||
        lower.find_first_not_of("0123456789", p.size()) != std::string::npos) {
      continue;
    }
    std::string ignored;
    const std::optional<int32_t> entry = ParseInteger(std::string_view(lower).substr(p.size()), ignored);
    if (entry && *entry >= 0 && *entry < meter::kHostArraySize) {
      return ColumnSpec{column, static_cast<std::size_t>(*entry)};
    }
  }
  return std::nullopt;
}

// A cell's value: a float the host could hand over for the vehicle's
// fields, an int32 for array entries.
std::optional<double> ParseValue(Column column, std::string_view cell, std::string& error) {
  if (column == Column::kPanel || column == Column::kSound) {
    const std::optional<int32_t> entry = ParseInteger(cell, error);
    if (!entry) return std::nullopt;
    return *entry;
  }
  const std::optional<double> value = ParseNumber(cell, error);
  if (!value) return std::nullopt;
  if (!(std::fabs(*value) <= std::numeric_limits<float>::max())) {
    error = "'" + std::string(cell) + "' is outside the float32 range a host hands over";
    return std::nullopt;
  }
  return value;
}

std::optional<Scenario> ReadScenario(const std::string& path, std::string_view text, std::ostream& err,
                                     std::string& error) {
  if (text.starts_with("\xEF\xBB\xBF")) {
    err << path << ":1: warning: the file starts with a UTF-8 byte-order mark, which is skipped\n";
    text.remove_prefix(3);
  }
  Scenario scenario;
  std::vector<ColumnSpec> columns;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> cells = SplitCells(line);
    const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (columns.empty()) {
      for (const std::string_view name : cells) {
        const std::optional<ColumnSpec> spec = ParseColumn(name);
        if (!spec) {
          error = where + "unknown column '" + std::string(name) +
                  "' (speed, current, bc, mr, er, bp, panelN, soundN, keys)";
          return std::nullopt;
        }
        columns.push_back(*spec);
      }
      continue;
    }
    if (cells.size() > columns.size()) {
      error = where + "more cells than columns";
      return std::nullopt;
    }
    ScenarioFrame frame;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].empty()) continue;
      std::string why;
      if (columns[i].column == Column::kKeys) {
        std::string_view keys = cells[i];
        while (!(keys = Trim(keys)).empty()) {
          const std::size_t blank = std::min(keys.find(' '), keys.size());
          const std::optional<int32_t> key = ParseInteger(keys.substr(0, blank), why);
          if (!key) {
            error = where + "cell " + std::to_string(i + 1) + ": " + why;
            return std::nullopt;
          }
          frame.keys.push_back(*key);
          keys.remove_prefix(blank);
        }
        continue;
      }
      const std::optional<double> value = ParseValue(columns[i].column, cells[i], why);
      if (!value) {
        error = where + "cell " + std::to_string(i + 1) + ": " + why;
        return std::nullopt;
      }
      frame.values.emplace_back(columns[i], *value);
    }
    scenario.frames.push_back(std::move(frame));
  }
  if (columns.empty()) {
    error = path + ": no header line naming the columns";
    return std::nullopt;
  }
  return scenario;
}

// The plug-in's core with its own state, fed like the DLL. Key 0 copies to
// a clipboard of its own, never the user's.
class CoreTarget : public FrameTarget {
 public:
  explicit CoreTarget(meter::MeterConfig config) : config_(std::move(config)) {}
  void KeyDown(int32_t key) override { meter::HandleDevKey(state_, config_, key, clipboard_); }
  void Elapse(const meter::VehicleState& vehicle, int32_t* panel, int32_t* sound) override {
    meter::Handles handles{};
    meter::UpdateMeter(state_, config_, vehicle, panel, sound, handles);
  }

 private:
  meter::MeterState state_;
  const meter::MeterConfig config_;
  meter::PortablePlatform clipboard_;
};

struct Target {
  std::unique_ptr<FrameTarget> frames;
  int32_t outputPanel = -1;  // as the target's settings say
};

// The real DLL, which reads its own files; the slot it writes follows its
// settings as it reads them: ./ATS.INI, then the .ini beside it (which it
// has created by now if it was missing).
std::optional<Target> OpenDll(const std::string& path, std::string& error) {
  std::string absolutePath;
  Target target;
  target.frames = OpenPluginDll(path, absolutePath, error);
  if (!target.frames) return std::nullopt;
  meter::Platform& platform = meter::DefaultPlatform();
  meter::MeterConfig config;
  meter::LoadSettings(platform, config, std::string());
  if (const auto settings = meter::SettingsPathFor(absolutePath)) meter::LoadSettings(platform, config, *settings);
  target.outputPanel = config.outputPanel;
  return target;
}

// The plug-in's core on the given table and settings files.
std::optional<Target> OpenCore(const std::string& table, const std::optional<std::string>& settings,
                               std::string& error) {
  meter::MeterConfig config;
  if (settings) {
    if (!ReadInput(*settings, error)) return std::nullopt;
    meter::TransferSettings(meter::DefaultPlatform(), config, AbsolutePath(*settings),
                            meter::TransferMode::Read);
  }
  std::optional<meter::CalibrationTable> points = ReadTable(table, error);
  if (!points) return std::nullopt;
  config.table = std::move(*points);
  Target target;
  target.outputPanel = config.outputPanel;
  target.frames = std::make_unique<CoreTarget>(std::move(config));
  return target;
}

void RunFrames(const Scenario& scenario, FrameTarget& target, int32_t slot, std::ostream& out) {
  const bool slotValid = slot >= 0 && slot < meter::kHostArraySize;
  out << "frame,panel" << (slotValid ? std::to_string(slot) : std::string()) << '\n';
  meter::VehicleState vehicle{};
  std::array<int32_t, meter::kHostArraySize> panel{};
  std::array<int32_t, meter::kHostArraySize> sound{};
  std::size_t number = 0;
  for (const ScenarioFrame& frame : scenario.frames) {
    for (const auto& [spec, value] : frame.values) {
      const auto single = static_cast<float>(value);
      switch (spec.column) {
        case Column::kSpeed: vehicle.speed = single; break;
        case Column::kCurrent: vehicle.current = single; break;
        case Column::kBc: vehicle.brakeCylinder = single; break;
        case Column::kMr: vehicle.mainReservoir = single; break;
        case Column::kEr: vehicle.equalisingReservoir = single; break;
        case Column::kBp: vehicle.brakePipe = single; break;
        case Column::kPanel: panel[spec.entry] = static_cast<int32_t>(value); break;
        case Column::kSound: sound[spec.entry] = static_cast<int32_t>(value); break;
        case Column::kKeys: break;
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
    return Fail(err, "replay: --settings cannot be used with --plugin: the DLL reads ./ATS.INI and its own "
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
  std::optional<Target> target = plugin ? OpenDll(*plugin, error) : OpenCore(*table, settings, error);
  if (!target) return Fail(err, error);
  RunFrames(*scenario, *target->frames, slot.value_or(target->outputPanel), out);
  return 0;
}

constexpr OptionSpec kReplayOptions[] = {
    {"--table", true}, {"--settings", true}, {"--plugin", true}, {"--slot", true}};

}  // namespace

const Command kReplayCommand = {
    "replay",
    "feed a scenario's frames through the plug-in",
    "usage: meterctl replay SCENARIO.csv --table TABLE.csv [--settings METER.ini] [--slot N]\n"
    "       meterctl replay SCENARIO.csv --plugin METER.dll [--slot N]\n"
    "\n"
    "Feeds the scenario's frames through the plug-in and prints, as CSV, the\n"
    "panel slot it writes after each frame. With --plugin the real DLL is\n"
    "loaded from that path and called through its exports (Windows, or wine);\n"
    "it reads its own .csv and .ini beside it and ./ATS.INI, and creates its\n"
    ".ini when missing, as in the simulator. Otherwise the plug-in's core runs\n"
    "directly on TABLE.csv and METER.ini. The slot printed is --slot, or\n"
    "OutputPanel from the settings; '-' when that is outside 0-255 (nothing is\n"
    "written).\n"
    "\n"
    "SCENARIO.csv: a header line naming the columns, then one line per frame.\n"
    "Columns (any letter case): speed, current, bc, mr, er, bp (numbers), panelN\n"
    "and soundN (the host's array entries, N 0-255), keys (plug-in keys pressed\n"
    "before the frame, separated by blanks). An empty cell keeps the previous\n"
    "frame's value. Lines starting with # are comments.\n",
    kReplayOptions,
    Replay,
};

}  // namespace meterctl
