// Loads the plug-in DLL as the host does. Windows only.

#include <windows.h>

#include "tools/meterctl/frame_target.h"
#include "plugin/loaded_plugin.h"

namespace meterctl {
namespace {

// Owns an opened plug-in for the wrapper's lifetime. Each frame call goes straight to the DLL's
// exports, and destruction calls Dispose and then Close.
class PluginDll : public FrameTarget {
 public:
  explicit PluginDll(meter::LoadedPlugin plugin) : plugin_(plugin) {}
  ~PluginDll() override {
    plugin_.Dispose();
    plugin_.Close();
  }

  void KeyDown(int32_t key) override { plugin_.KeyDown(key); }
  void Elapse(const meter::VehicleState& vehicle, int32_t* panel, int32_t* sound) override {
    plugin_.Elapse(vehicle, panel, sound);
  }

 private:
  meter::LoadedPlugin plugin_;
};

}  // namespace

// When Open fails, a null module means the DLL itself did not load, so the Windows error code is
// reported; otherwise its exports were lacking. Close runs on that path too. A plug-in that opened
// is loaded and initialized with 0 before the wrapper takes it over.
std::unique_ptr<FrameTarget> OpenPluginDll(const std::string& path, std::string& error) {
  meter::LoadedPlugin plugin;
  if (!plugin.Open(path)) {
    error = plugin.module == nullptr
                ? "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")"
                : path + " lacks the plug-in's exports";
    plugin.Close();
    return nullptr;
  }
  plugin.Load();
  plugin.Initialize(0);
  return std::make_unique<PluginDll>(plugin);
}

}  // namespace meterctl
