// The plug-in's load and attach work on an in-memory file system whose
// files, edits and failures come from the input: opens and reads that fail
// part-way, existence tests that cannot tell, settings writes that fail, a
// table changed in the middle of a read. After every attach:
// - the table in force is exactly a plain merge of every table text that
//   was read whole, in order (a failed or overlapped read changes nothing),
//   and no table whose last write lies less than two seconds from the clock,
//   on either side, is read at all;
// - ./ATS.INI and a meter.ini that existed are never changed;
// - a meter.ini the attach created holds the three settings in force, or is
//   absent.
//
// Input (at most 64 KiB): three texts to start from (./ATS.INI, meter.ini,
// meter.csv; each [present (1)] [length (2)] [bytes]), then operations of
// one byte each, with their texts and the outcomes of the platform calls
// taken from the bytes that follow as they are needed.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/settings_file.h"
#include "files/table_file.h"
#include "fuzz/fuzz_input.h"
#include "platform/platform.h"
#include "platform/portable/ini_profile.h"
#include "platform/portable/stdio_file.h"
#include "plugin/plugin.h"

namespace {

constexpr const char* kModulePath = "C:/sim/meter.dll";
constexpr const char* kTablePath = "C:/sim/meter.csv";
constexpr const char* kSettingsPath = "C:/sim/meter.ini";

using fuzz::Input;

// Every value a full walk stores, merged into a plain map.
struct EveryStore : meter::TableWalkObserver {
  std::map<double, double>* model;
  void Store(std::size_t /*line*/, double key, double value) { model->insert_or_assign(key, value); }
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "attach fuzzer: %s\n", what);
  std::abort();
}

// The files and what each platform call does, as the input says. The
// oracle's model of the table is kept here: every table text read whole.
class MemoryPlatform : public meter::Platform {
 public:
  explicit MemoryPlatform(Input& input) : input_(input) {}

  std::map<std::string, std::string> files;
  std::map<double, double> model;        // the table every whole read gives, merged in order
  uint32_t tableWritten = 0;             // the table's last-write time, in seconds
  std::optional<std::string> wholeRead;  // the table text the last attach read whole
  std::optional<int16_t> clockAhead;     // the clock last read, in tenths of a second past tableWritten
  std::optional<int16_t> clockAtTableRead;  // the clock last read before the table was read

  std::optional<std::string> ModulePath(void* /*module*/) override {
    if (input_.Take<uint8_t>() % 16 == 0) return std::nullopt;
    return std::string(kModulePath);
  }

  meter::EntryState TestEntry(const std::string& path) override {
    if (input_.Take<uint8_t>() % 16 == 0) return meter::EntryState::kUnknown;
    return files.count(path) != 0 ? meter::EntryState::kPresent : meter::EntryState::kAbsent;
  }

  meter::FileLook LookAtFile(const std::string& path) override {
    const auto file = files.find(path);
    if (file == files.end()) return {meter::ReadFailure::kNotFound};
    meter::FileLook look;
    look.size = file->second.size();
    look.lastWrite = path == kTablePath ? meter::FileTime{tableWritten} * meter::kFileTimeTicksPerSecond : 0;
    return look;
  }

  using meter::Platform::ReadFile;
  meter::FileBytes ReadFile(const std::string& path, const meter::FileLook& seen,
                            std::optional<std::chrono::milliseconds> timeLimit) override {
    const auto file = files.find(path);
    if (file == files.end()) return {meter::ReadFailure::kNotFound, {}};
    if (path == kTablePath) clockAtTableRead = clockAhead;
    const uint8_t outcome = input_.Take<uint8_t>() % 8;
    if (outcome == 0) return {meter::ReadFailure::kDenied, {}};  // the open fails
    std::string bytes = file->second;
    const std::size_t size = static_cast<std::size_t>(seen.size);
    if (outcome == 1) {
      // An editor rewrites the file while it is read: what the read sees
      // runs out before the size it was told, or runs past it.
      const std::string edit = input_.TakeSizedText();
      file->second = edit;
      bytes = bytes.substr(0, bytes.size() / 2) + edit;
      if (bytes.size() == size) bytes += '\n';
    }
    if (bytes.empty() && size == 0) return {};  // fmemopen takes no empty buffer
    std::FILE* stream = fmemopen(bytes.data(), bytes.size(), "rb");
    if (stream == nullptr) return {meter::ReadFailure::kFailed, {}};
    // A read that takes too long: past its limit before its second piece.
    const bool slow = outcome == 2 && timeLimit.has_value();
    bool pieceRead = false;
    meter::FileBytes read = meter::ReadExactly(
        stream, size,
        [&] {
          return std::exchange(pieceRead, true) && slow ? *timeLimit + std::chrono::milliseconds(1)
                                                        : std::chrono::milliseconds(0);
        },
        timeLimit);
    std::fclose(stream);
    if (slow && size > meter::kReadPiece && read.failure != meter::ReadFailure::kTooSlow) {
      Fail("a read past its time limit was not abandoned");
    }
    if (read.ok()) {
      read.lastWrite = seen.lastWrite;
      if (path == kTablePath) wholeRead = read.bytes;
    }
    return read;
  }

  meter::FileTime SystemTime() override {
    clockAhead = input_.Take<int16_t>();
    return meter::FileTime{tableWritten} * meter::kFileTimeTicksPerSecond +
           meter::FileTime{*clockAhead} * (meter::kFileTimeTicksPerSecond / 10);
  }

  void Sleep(std::chrono::milliseconds duration) override {
    if (duration.count() < 0 || duration > std::chrono::seconds(2)) Fail("a wait longer than the settle time");
  }

  // The plain model of a table load: every line's key with its last value,
  // a later one replacing an earlier.
  void MergeIntoModel(std::string_view text) {
    EveryStore stores;
    stores.model = &model;
    meter::WalkTableText(text, stores);
  }

  int32_t ReadProfileInt(const std::string& section, const std::string& key, int32_t defaultValue,
                         const std::string& path) override {
    const std::optional<std::string> value = Look(section, key, path);
    if (!value || value->empty()) return defaultValue;
    return meter::ParseProfileInt(*value);
  }
  std::string ReadProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                                const std::string& path) override {
    std::string value = Look(section, key, path).value_or(defaultValue);
    if (value.size() > meter::kProfileValueMax - 1) value.resize(meter::kProfileValueMax - 1);
    return value;
  }
  bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                          const std::string& path) override {
    if (input_.Take<uint8_t>() % 8 == 0) return false;  // nothing written
    std::string& text = files[path];
    text = meter::SetProfileValue(text, section, key, value);
    return true;
  }
  void RemoveFile(const std::string& path) override { files.erase(path); }
  void CopyTextToClipboard(std::string_view /*text*/) override {}

 private:
  std::optional<std::string> Look(const std::string& section, const std::string& key, const std::string& path) {
    const auto file = files.find(path);
    if (file == files.end()) return std::nullopt;
    return meter::FindProfileValue(file->second, section, key);
  }

  Input& input_;
};

void CheckTable(const MemoryPlatform& platform) {
  const meter::CalibrationTable table = meter::CurrentConfig().table;
  if (table.size() != platform.model.size()) Fail("the table in force is not the merge of the whole reads");
  std::size_t at = 0;
  for (const auto& [key, value] : platform.model) {
    if (!(table.keys()[at] == key) || !(table.values()[at] == value)) {
      Fail("the table in force is not the merge of the whole reads");
    }
    ++at;
  }
}

// A settings file the attach created holds every setting in force.
void CheckCreatedSettings(const MemoryPlatform& platform) {
  const auto file = platform.files.find(kSettingsPath);
  if (file == platform.files.end()) return;
  const meter::MeterConfig config = meter::CurrentConfig();
  for (const meter::Setting& setting : meter::kSettings) {
    const std::optional<std::string> value =
        meter::FindProfileValue(file->second, meter::kSettingsSection, setting.key);
    if (!value) Fail("a settings file the plug-in created lacks a setting");
    const bool same = setting.integer != nullptr ? meter::ParseProfileInt(*value) == config.*setting.integer
                                                 : *value == config.inputData.text();
    if (!same) Fail("a settings file the plug-in created does not hold the settings in force");
  }
}

void Attach(MemoryPlatform& platform, uint32_t reason) {
  const std::optional<std::string> atsIni = platform.files.count(meter::kDefaultSettingsPath) != 0
                                                ? std::optional(platform.files[meter::kDefaultSettingsPath])
                                                : std::nullopt;
  const bool settingsExisted = platform.files.count(kSettingsPath) != 0;
  const std::string settingsBefore = settingsExisted ? platform.files[kSettingsPath] : std::string();
  platform.wholeRead.reset();
  platform.clockAhead.reset();
  platform.clockAtTableRead.reset();
  meter::AttachPlugin(platform, nullptr, reason);
  if (platform.wholeRead) {
    // Read only once settled, at the load as at a thread start.
    if (!platform.clockAtTableRead) Fail("the table was read without a look at the clock");
    if (*platform.clockAtTableRead > -20 && *platform.clockAtTableRead < 20) Fail("a table written moments ago was read");
    platform.MergeIntoModel(*platform.wholeRead);
  }
  const bool atsIniNow = platform.files.count(meter::kDefaultSettingsPath) != 0;
  if (atsIniNow != atsIni.has_value() || (atsIni && platform.files[meter::kDefaultSettingsPath] != *atsIni)) {
    Fail("./ATS.INI was changed");
  }
  if (settingsExisted) {
    if (platform.files.count(kSettingsPath) == 0 || platform.files[kSettingsPath] != settingsBefore) {
      Fail("an existing meter.ini was changed");
    }
  } else {
    CheckCreatedSettings(platform);
  }
  CheckTable(platform);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  Input input(data, size);
  MemoryPlatform platform(input);
  for (const char* path : {meter::kDefaultSettingsPath, kSettingsPath, kTablePath}) {
    const bool present = input.Take<uint8_t>() % 2 == 1;
    std::string text = input.TakeSizedText();
    if (present) platform.files[path] = std::move(text);
  }

  meter::InitDefaults(platform);
  Attach(platform, meter::kProcessAttach);
  while (!input.empty()) {
    switch (input.Take<uint8_t>() % 8) {
      case 0:
        platform.files[kTablePath] = input.TakeSizedText();
        platform.tableWritten = input.Take<uint32_t>();
        break;
      case 1:
        platform.files[kTablePath] += input.TakeSizedText();
        platform.tableWritten = input.Take<uint32_t>();
        break;
      case 2: platform.files.erase(kTablePath); break;
      case 3: platform.files[kSettingsPath] = input.TakeSizedText(); break;
      case 4: platform.files.erase(kSettingsPath); break;
      case 5: Attach(platform, input.Take<uint8_t>() % 2 == 0 ? meter::kThreadDetach : meter::kProcessDetach); break;
      default: Attach(platform, meter::kThreadAttach); break;
    }
  }
  return 0;
}
