#pragma once

// The host's side of the plug-in boundary: loads the plug-in DLL the way the
// simulator does (LoadLibrary, then GetProcAddress by name) and exposes its
// sixteen exports, whose names are those of plugin/meter.def. The plug-in
// never compiles this; meterctl's replay and the wine test host both use
// it. Windows only.

#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "meter/host_records.h"

namespace meter {

struct LoadedPlugin {
  // The host's own view of Elapse: a Handles record returned by value.
  using ElapseFunction = Handles(WINAPI*)(VehicleState, int32_t*, int32_t*);
  // The same export seen at the ABI level, result pointer first.
  using ElapseByPointerFunction = Handles*(WINAPI*)(Handles*, VehicleState, int32_t*, int32_t*);
  using VoidFunction = void(WINAPI*)();
  using IntFunction = void(WINAPI*)(int32_t);

  HMODULE module = nullptr;
  VoidFunction Load = nullptr;
  VoidFunction Dispose = nullptr;
  int32_t(WINAPI* GetPluginVersion)() = nullptr;
  void(WINAPI* SetVehicleSpec)(VehicleSpec) = nullptr;
  IntFunction Initialize = nullptr;
  ElapseFunction Elapse = nullptr;
  ElapseByPointerFunction ElapseByPointer = nullptr;
  IntFunction SetPower = nullptr;
  IntFunction SetBrake = nullptr;
  IntFunction SetReverser = nullptr;
  IntFunction KeyDown = nullptr;
  IntFunction KeyUp = nullptr;
  IntFunction HornBlow = nullptr;
  VoidFunction DoorOpen = nullptr;
  VoidFunction DoorClose = nullptr;
  IntFunction SetSignal = nullptr;
  void(WINAPI* SetBeaconData)(BeaconData) = nullptr;

  // Loads the DLL at path (8-bit, in the system code page, or wide); false
  // when it cannot be loaded or lacks one of the sixteen exports.
  bool Open(const std::string& path) { return Bind(LoadLibraryA(path.c_str())); }
  bool Open(const std::wstring& path) { return Bind(LoadLibraryW(path.c_str())); }

  void Close() {
    if (module != nullptr) FreeLibrary(module);
    module = nullptr;
  }

 private:
  // Looks the sixteen exports up by name, as the host does.
  bool Bind(HMODULE loaded) {
    module = loaded;
    if (module == nullptr) return false;
    int missing = 0;
    const auto find = [&](auto& function, const char* name) {
      function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
          reinterpret_cast<void*>(GetProcAddress(module, name)));
      if (function == nullptr) ++missing;
    };
    find(Load, "Load");
    find(Dispose, "Dispose");
    find(GetPluginVersion, "GetPluginVersion");
    find(SetVehicleSpec, "SetVehicleSpec");
    find(Initialize, "Initialize");
    find(Elapse, "Elapse");
    find(ElapseByPointer, "Elapse");
    find(SetPower, "SetPower");
    find(SetBrake, "SetBrake");
    find(SetReverser, "SetReverser");
    find(KeyDown, "KeyDown");
    find(KeyUp, "KeyUp");
    find(HornBlow, "HornBlow");
    find(DoorOpen, "DoorOpen");
    find(DoorClose, "DoorClose");
    find(SetSignal, "SetSignal");
    find(SetBeaconData, "SetBeaconData");
    return missing == 0;
  }
};

}  // namespace meter
