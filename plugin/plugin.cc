#include "plugin/plugin.h"

#include "files/settings_file.h"
#include "files/table_file.h"
#include "meter/dev_keys.h"
#include "meter/meter_update.h"
#include "plugin/config_slot.h"

namespace meter {
namespace {

// What the host's calls change. Its threads are the host's simulation thread
// and load time: InitDefaults resets it, before any export can be called;
// a thread attach never touches it.
MeterState gState;
ConfigSlot gConfig;
// False when load time could not read a "./ATS.INI" that may exist: a
// settings file created then could lack its values for good, so none is
// created.
// Written and read only by load-time work, which the loader serialises.
bool gMayCreateSettings = true;

}  // namespace

void InitDefaults(Platform& platform) {
  gState = MeterState{};
  auto config = std::make_unique<MeterConfig>();
  gMayCreateSettings = LoadSettings(platform, *config, std::string(), kAtTheLoad) != SettingsFound::kUnread;
  gConfig.Publish(std::move(config));
}

void AttachPlugin(Platform& platform, void* module, uint32_t reason) {
  if (reason != kProcessAttach && reason != kThreadAttach) return;
  const std::optional<std::string> modulePath = platform.ModulePath(module);
  if (!modulePath) return;
  // Built aside from a copy of the config in force, so that what the files
  // do not give stays as it is, and published in one step.
  auto next = std::make_unique<MeterConfig>(gConfig.Current());
  // At a thread start what is in force stays while a file written moments
  // ago settles; the load waits it out (see kAtTheLoad, kAtAThreadStart).
  const ReadRule& rule = reason == kThreadAttach ? kAtAThreadStart : kAtTheLoad;
  if (const auto tablePath = TablePathFor(*modulePath)) LoadTable(platform, *tablePath, next->table, rule);
  if (const auto settingsPath = SettingsPathFor(*modulePath)) {
    // Only a file known to be absent is created; one that could not be read
    // now is neither read nor written.
    if (LoadSettings(platform, *next, *settingsPath, rule) == SettingsFound::kAbsent && gMayCreateSettings) {
      // A file this attach creates ends absent or whole: when a write fails,
      // what was written goes again, and the next attach creates it anew.
      if (!TransferSettings(platform, *next, *settingsPath, TransferMode::Write)) {
        platform.RemoveFile(*settingsPath);
      }
    }
  }
  gConfig.Publish(std::move(next));
}

void Elapse(const VehicleState& vehicle, int32_t* panel, const int32_t* sound, Handles& handles) {
  const ConfigSlot::ReadGuard config(gConfig);
  UpdateMeter(gState, config.get(), vehicle, panel, sound, handles);
}

void Initialize() { ResetManualValue(gState); }
void SetPower(int32_t notch) { gState.powerNotch = notch; }
void SetBrake(int32_t notch) { gState.brakeNotch = notch; }
void SetReverser(int32_t position) { gState.reverserPosition = position; }

void KeyDown(int32_t key, Platform& platform) {
  std::optional<std::string> copy;
  {
    const ConfigSlot::ReadGuard config(gConfig);
    copy = HandleDevKey(gState, config.get(), key);
  }
  if (copy) platform.CopyTextToClipboard(*copy);
}

MeterState CurrentState() { return gState; }

MeterConfig CurrentConfig() {
  const ConfigSlot::ReadGuard config(gConfig);
  return config.get();
}

}  // namespace meter
