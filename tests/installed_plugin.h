#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>

#include "platform/portable/portable_platform.h"
#include "plugin/plugin.h"
#include "tests/test_folder.h"

namespace meter {

// Each test runs in its own folder as the host's current directory, with
// the library "installed" there as meter.dll: the plug-in's own load-time
// work, called directly, finds its files there.
class InstalledPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_.path());
    platform_.SetModulePath(folder_.Path("meter.dll"));
    SetClocks(platform_);
  }
  void TearDown() override { std::filesystem::current_path(previousDirectory_); }

  // Clocks that make time a test's own: the system clock (systemClock_)
  // stands an hour ahead, so every file a test writes has settled (see
  // kSettleTime), and moves only when a test sets it or the plug-in sleeps;
  // and the clock a read's time limit is measured on stands still, so that
  // no read is abandoned however slow the machine, unless the test sets
  // either clock itself.
  void SetClocks(PortablePlatform& platform) {
    systemClock_ = platform.SystemTime() + 3600 * kFileTimeTicksPerSecond;
    platform.SetSystemClock([this] { return systemClock_; });
    platform.SetSleep([this](std::chrono::milliseconds duration) {
      slept_ += duration;
      systemClock_ += duration.count() * (kFileTimeTicksPerSecond / 1000);
    });
    platform.SetReadClock([] { return std::chrono::milliseconds(0); });
  }

  // Moves the file's last-write time back, as if it had been written long
  // before anything a test does with the clock.
  void WrittenLongAgo(const std::string& name) {
    const std::filesystem::path path = folder_.path() / name;
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) - std::chrono::hours(10));
  }

  // What loading the library does: defaults, ./ATS.INI, then the attach.
  void Load() {
    InitDefaults(platform_);
    AttachPlugin(platform_, nullptr, kProcessAttach);
  }

  // One frame with every array entry set to -5; returns panel slot `slot`.
  int32_t Frame(int32_t slot, const VehicleState& vehicle = VehicleState{}) {
    std::array<int32_t, 256> panel;
    std::array<int32_t, 256> sound;
    panel.fill(-5);
    sound.fill(-5);
    Handles handles{};
    Elapse(vehicle, panel.data(), sound.data(), handles);
    return panel[static_cast<std::size_t>(slot)];
  }

  TestFolder folder_;
  PortablePlatform platform_;
  FileTime systemClock_ = 0;
  std::chrono::milliseconds slept_{0};  // how long the plug-in has slept
  std::filesystem::path previousDirectory_;
};

}  // namespace meter
