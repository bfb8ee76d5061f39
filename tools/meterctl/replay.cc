// meterctl replay: feeds a scenario's frames through the plug-in and prints
// the output slot per frame.

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <sstream>

#include "files/settings_file.h"
#include "files/table_file.h"
#include "meter/dev_keys.h"
#include "meter/meter_update.h"
#include "platform/portable/portable_platform.h"
#include "plugin/plugin.h"
#include "tools/meterctl/frame_target.h"
#include "tools/meterctl/meterctl.h"

namespace meterctl {
namespace {

constexpr const char* kReplayHelp =
    "usage: meterctl replay SCENARIO.csv --table TABLE.csv [--settings METER.ini] [--slot N]\n"
    "       meterctl replay SCENARIO.csv --plugin METER.dll [--slot N]\n"
    "\n"
    "Feeds the scenario's frames through the plug-in and prints, as CSV, the\n"
    "panel slot it writes after each frame. With --plugin the real DLL is\n"
    "loaded and called through its exports (Windows, or wine); it reads its own\n"
    ".csv and .ini beside it. Otherwise the plug-in's core runs directly on\n"
    "TABLE.csv and METER.ini. The slot printed is --slot, or OutputPanel from the\n"
    "settings; '-' when that is outside 0-255 (nothing is written).\n"
    "\n"
    "SCENARIO.csv: a header line naming the columns, then one line per frame.\n"
    "Columns: speed, current, bc, mr, er, bp (floats), panelN and soundN (the\n"
    "host's array entries, N 0-255), keys (plug-in keys pressed before the frame,\n"
    "separated by blanks). An empty cell keeps the previous frame's value.\n"
    "Lines starting with # are comments.\n";

// The plug-in's core with its own state, fed like the DLL.
class CoreTarget : public FrameTarget {
 public:
  explicit CoreTarget(meter::MeterConfig config) : config_(std::move(config)) {}
  void KeyDown(int32_t key) override { meter::HandleDevKey(state_, config_, key, platform_); }
  void Elapse(const meter::VehicleState& vehicle, int32_t* panel, int32_t* sound) override {
    meter::Handles handles{};
    meter::UpdateMeter(state_, config_, vehicle, panel, sound, handles);
  }

 private:
  meter::MeterState state_;
  const meter::MeterConfig config_;
  meter::PortablePlatform platform_;
};

enum class Column { kSpeed, kCurrent, kBc, kMr, kEr, kBp, kPanel, kSound, kKeys };

struct ColumnSpec {
  Column column;
  int entry;
};

std::vector<std::string> SplitCells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream stream(line);
  for (std::string cell; std::getline(stream, cell, ',');) {
    while (!cell.empty() && (cell.back() == '\r' || cell.back() == ' ')) cell.pop_back();
    while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
    cells.push_back(cell);
  }
  return cells;
}

bool ParseColumn(const std::string& name, ColumnSpec& spec) {
  static const std::pair<const char*, Column> kNames[] = {
      {"speed", Column::kSpeed}, {"current", Column::kCurrent}, {"bc", Column::kBc},
      {"mr", Column::kMr},       {"er", Column::kEr},           {"bp", Column::kBp},
      {"keys", Column::kKeys}};
  for (const auto& [text, column] : kNames) {
    if (name == text) {
      spec = {column, 0};
      return true;
    }
  }
  for (const auto& [prefix, column] : {std::pair{"panel", Column::kPanel}, std::pair{"sound", Column::kSound}}) {
    const std::string p = prefix;
    if (name.rfind(p, 0) == 0 && name.size() > p.size()) {
      int32_t entry = 0;
      if (!meter::ParseEntryNumber(name.substr(p.size()), entry) || entry < 0 || entry > 255 ||
          name.find_first_not_of("0123456789", p.size()) != std::string::npos) {
        return false;
      }
      spec = {column, entry};
      return true;
    }
  }
  return false;
}

bool ParseDouble(const std::string& text, double& value) {
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size();
}

// A float the host could hand over: finite and inside the float32 range.
bool ParseFloat(const std::string& text, float& value) {
  double wide = 0;
  if (!ParseDouble(text, wide) || !(std::fabs(wide) <= 3.4028234663852886e38)) return false;
  value = static_cast<float>(wide);
  return true;
}

bool ParseInt(const std::string& text, int32_t& value) {
  return meter::ParseEntryNumber(text, value) &&
         text.find_first_not_of("+-0123456789 ") == std::string::npos;
}

}  // namespace

int Replay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string scenario;
  std::string table;
  std::string settings;
  std::string plugin;
  std::string slotText;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out << kReplayHelp;
      return 0;
    }
    std::string* target = arg == "--table"      ? &table
                          : arg == "--settings" ? &settings
                          : arg == "--plugin"   ? &plugin
                          : arg == "--slot"     ? &slotText
                                                : nullptr;
    if (target != nullptr && i + 1 < args.size()) {
      *target = args[++i];
    } else if (scenario.empty() && !arg.empty() && arg[0] != '-') {
      scenario = arg;
    } else {
      err << "meterctl replay: unexpected argument '" << arg << "'\n\n" << kReplayHelp;
      return 2;
    }
  }
  if (scenario.empty() || (plugin.empty() && table.empty()) || (!plugin.empty() && !table.empty())) {
    err << "meterctl replay: a scenario and either --table or --plugin are needed\n\n" << kReplayHelp;
    return 2;
  }

  // Settings as the plug-in reads them, for the slot to print (and for the core).
  meter::PortablePlatform platform;
  meter::MeterConfig config;
  const std::string settingsPath =
      !settings.empty() ? settings
                        : (!plugin.empty() ? meter::SettingsPathFor(plugin).value_or("") : "");
  if (!settingsPath.empty()) meter::LoadSettings(platform, config, settingsPath);
  int32_t slot = config.outputPanel;
  if (!slotText.empty() && !ParseInt(slotText, slot)) {
    err << "meterctl replay: --slot needs an integer\n";
    return 2;
  }

  const std::optional<std::string> scenarioBytes = meter::DefaultPlatform().ReadFile(scenario);
  if (!scenarioBytes) {
    err << "meterctl replay: cannot read " << scenario << '\n';
    return 2;
  }

  std::unique_ptr<FrameTarget> target;
  if (!plugin.empty()) {
    std::string error;
    target = OpenPluginDll(plugin, error);
    if (!target) {
      err << "meterctl replay: " << error << '\n';
      return 2;
    }
  } else {
    const std::optional<std::string> tableBytes = meter::DefaultPlatform().ReadFile(table);
    if (!tableBytes) {
      err << "meterctl replay: cannot read " << table << '\n';
      return 2;
    }
    meter::MergeTableText(*tableBytes, config.table);
    target = std::make_unique<CoreTarget>(config);
  }

  std::istringstream lines{*scenarioBytes};
  std::vector<ColumnSpec> columns;
  std::size_t lineNumber = 0;
  std::string line;
  while (std::getline(lines, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \r") == std::string::npos) continue;
    for (const std::string& name : SplitCells(line)) {
      ColumnSpec spec{};
      if (!ParseColumn(name, spec)) {
        err << scenario << ':' << lineNumber << ": unknown column '" << name
            << "' (speed, current, bc, mr, er, bp, panelN, soundN, keys)\n";
        return 2;
      }
      columns.push_back(spec);
    }
    break;
  }
  if (columns.empty()) {
    err << scenario << ": no header line naming the columns\n";
    return 2;
  }

  const bool slotValid = slot >= 0 && slot <= 255;
  out << "frame,panel" << (slotValid ? std::to_string(slot) : std::string()) << '\n';
  meter::VehicleState vehicle{};
  std::array<int32_t, 256> panel{};
  std::array<int32_t, 256> sound{};
  int frame = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    if (line.empty() || line[0] == '#' || line.find_first_not_of(" \r") == std::string::npos) continue;
    const std::vector<std::string> cells = SplitCells(line);
    if (cells.size() > columns.size()) {
      err << scenario << ':' << lineNumber << ": more cells than columns\n";
      return 2;
    }
    std::vector<int32_t> keys;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const std::string& cell = cells[i];
      if (cell.empty()) continue;
      const ColumnSpec& spec = columns[i];
      int32_t entry = 0;
      bool ok = true;
      switch (spec.column) {
        case Column::kSpeed: ok = ParseFloat(cell, vehicle.speed); break;
        case Column::kCurrent: ok = ParseFloat(cell, vehicle.current); break;
        case Column::kBc: ok = ParseFloat(cell, vehicle.brakeCylinder); break;
        case Column::kMr: ok = ParseFloat(cell, vehicle.mainReservoir); break;
        case Column::kEr: ok = ParseFloat(cell, vehicle.equalisingReservoir); break;
        case Column::kBp: ok = ParseFloat(cell, vehicle.brakePipe); break;
        case Column::kPanel:
          ok = ParseInt(cell, entry);
          panel[static_cast<std::size_t>(spec.entry)] = entry;
          break;
        case Column::kSound:
          ok = ParseInt(cell, entry);
          sound[static_cast<std::size_t>(spec.entry)] = entry;
          break;
        case Column::kKeys: {
          std::istringstream pressed(cell);
          for (std::string key; pressed >> key;) {
            ok = ok && ParseInt(key, entry);
            keys.push_back(entry);
          }
          break;
        }
      }
      if (!ok) {
        err << scenario << ':' << lineNumber << ": cell " << i + 1 << " '" << cell << "' is not a valid value\n";
        return 2;
      }
    }
    for (const int32_t key : keys) target->KeyDown(key);
    target->Elapse(vehicle, panel.data(), sound.data());
    out << ++frame << ',';
    if (slotValid) {
      out << panel[static_cast<std::size_t>(slot)];
    } else {
      out << '-';
    }
    out << '\n';
  }
  return 0;
}

}  // namespace meterctl
