// Loads the plug-in DLL as the host does. Windows only.

#include <windows.h>

#include "tools/meterctl/frame_target.h"

namespace meterctl {
namespace {

class PluginDll : public FrameTarget {
 public:
  using ElapseFunction = meter::Handles(WINAPI*)(meter::VehicleState, int32_t*, int32_t*);
  using IntFunction = void(WINAPI*)(int32_t);
  using VoidFunction = void(WINAPI*)();

  explicit PluginDll(HMODULE module) : module_(module) {}
  ~PluginDll() override {
    if (dispose_ != nullptr) dispose_();
    FreeLibrary(module_);
  }

  bool Bind() {
    load_ = Find<VoidFunction>("Load");
    dispose_ = Find<VoidFunction>("Dispose");
    initialize_ = Find<IntFunction>("Initialize");
    keyDown_ = Find<IntFunction>("KeyDown");
    elapse_ = Find<ElapseFunction>("Elapse");
    return load_ && dispose_ && initialize_ && keyDown_ && elapse_;
  }

  void Start() {
    load_();
    initialize_(0);
  }

  void KeyDown(int32_t key) override { keyDown_(key); }
  void Elapse(const meter::VehicleState& vehicle, int32_t* panel, int32_t* sound) override {
    elapse_(vehicle, panel, sound);
  }

 private:
  template <class Function>
  Function Find(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  HMODULE module_;
  VoidFunction load_ = nullptr;
  VoidFunction dispose_ = nullptr;
  IntFunction initialize_ = nullptr;
  IntFunction keyDown_ = nullptr;
  ElapseFunction elapse_ = nullptr;
};

}  // namespace

std::unique_ptr<FrameTarget> OpenPluginDll(const std::string& path, std::string& error) {
  const HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  auto dll = std::make_unique<PluginDll>(module);
  if (!dll->Bind()) {
    error = path + " lacks the plug-in's exports";
    return nullptr;
  }
  dll->Start();
  return dll;
}

}  // namespace meterctl
