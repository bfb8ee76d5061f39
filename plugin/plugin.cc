#include "plugin/plugin.h"

#include "files/settings_file.h"
#include "files/table_file.h"
#include "meter/dev_keys.h"
#include "meter/meter_update.h"
#include "plugin/config_slot.h"

namespace meter {
namespace {

// The host's simulation thread owns this; attach work never touches it.
MeterState gState;
ConfigSlot gConfig;

const MeterConfig& DefaultConfig() {
  static const MeterConfig config;
  return config;
}

bool EndsWithDll(const std::string& path) {
  if (path.size() < 4) return false;
  const std::string_view tail = std::string_view(path).substr(path.size() - 4);
  return tail[0] == '.' && (tail[1] == 'd' || tail[1] == 'D') && (tail[2] == 'l' || tail[2] == 'L') &&
         (tail[3] == 'l' || tail[3] == 'L');
}

}  // namespace

std::optional<std::string> TablePathFor(const std::string& modulePath) {
  if (modulePath.size() < 4) return std::nullopt;
  return modulePath.substr(0, modulePath.size() - 4) + ".csv";
}

std::optional<std::string> SettingsPathFor(const std::string& modulePath) {
  if (!EndsWithDll(modulePath)) return std::nullopt;
  return modulePath.substr(0, modulePath.size() - 4) + ".ini";
}

void InitDefaults(Platform& platform) {
  gState = MeterState{};
  auto config = std::make_unique<MeterConfig>();
  LoadSettings(platform, *config, std::string());
  gConfig.Publish(std::move(config));
}

void AttachPlugin(Platform& platform, void* module, uint32_t reason) {
  if (reason != kProcessAttach && reason != kThreadAttach) return;
  const std::optional<std::string> modulePath = platform.ModulePath(module);
  if (!modulePath) return;
  const MeterConfig* current = gConfig.Current();
  const MeterConfig& base = current != nullptr ? *current : DefaultConfig();
  // The new config is built aside: the settings copied, the table merged from
  // the one in force and the file's points in a single pass. Every new thread
  // of the host comes here, mostly with the table file unchanged: then the
  // table in force is what the merge would give again.
  auto next = std::make_unique<MeterConfig>();
  next->developMode = base.developMode;
  next->outputPanel = base.outputPanel;
  next->inputData = base.inputData;
  next->input = base.input;
  const auto tablePath = TablePathFor(*modulePath);
  const std::optional<FileBytes> tableBytes = tablePath ? ReadFileBytes(*tablePath) : std::nullopt;
  if (tableBytes && tableBytes->view() != base.lastTableText) {
    next->table = CalibrationTable::Merged(base.table, ReadTablePoints(tableBytes->view()));
    const std::size_t tableMemory = next->table.size() * 2 * sizeof(double);
    if (tableBytes->size <= tableMemory) next->lastTableText = tableBytes->view();
  } else {
    next->table = base.table;
    next->lastTableText = base.lastTableText;
  }
  if (const auto settingsPath = SettingsPathFor(*modulePath)) {
    if (!LoadSettings(platform, *next, *settingsPath)) {
      TransferSettings(platform, *next, *settingsPath, TransferMode::Write);
    }
  }
  gConfig.Publish(std::move(next));
}

void Elapse(const VehicleState& vehicle, int32_t* panel, const int32_t* sound, Handles& handles) {
  const ConfigSlot::ReadGuard config(gConfig);
  if (config.get() != nullptr) {
    config.update()(gState, *config.get(), vehicle, panel, sound, handles);
  } else {
    UpdateMeter(gState, DefaultConfig(), vehicle, panel, sound, handles);
  }
}

void Initialize() { ResetManualValue(gState); }
void SetPower(int32_t notch) { gState.powerNotch = notch; }
void SetBrake(int32_t notch) { gState.brakeNotch = notch; }
void SetReverser(int32_t position) { gState.reverserPosition = position; }

void KeyDown(int32_t key, Platform& platform) {
  const ConfigSlot::ReadGuard config(gConfig);
  HandleDevKey(gState, config.get() != nullptr ? *config.get() : DefaultConfig(), key, platform);
}

MeterState CurrentState() { return gState; }

MeterConfig CurrentConfig() {
  const ConfigSlot::ReadGuard config(gConfig);
  return config.get() != nullptr ? *config.get() : DefaultConfig();
}

}  // namespace meter
