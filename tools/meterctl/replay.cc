// meterctl replay: feeds a scenario's frames through the plug-in and prints
// the output slot per frame. Three steps: read the scenario, choose the
// target (the plug-in's core on given files, or the real DLL), run the frames.

#include <algorithm>
#include <array>
#include <ostream>

#include "files/settings_file.h"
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
#include "tools/train/scenario.h"

namespace meterctl {
namespace {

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
    ApplyScenarioFrame(frame, vehicle, panel.data(), sound.data());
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
  const std::optional<Scenario> scenario = ReadScenario(path, *text, error);
  if (!scenario) return Fail(err, error);
  if (scenario->byteOrderMark) {
    Reporter(err).Warn(path, 1, "the file starts with a UTF-8 byte-order mark, which is skipped");
  }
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
