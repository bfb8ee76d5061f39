// The host's boundary: sixteen exported functions with C linkage and the
// host's calling convention, and the library's attach handler. Each function
// only converts arguments and calls into the plug-in; no exception and no
// C++ type crosses this boundary.

#include <cstdint>

#include "platform/platform.h"
#include "plugin/plugin.h"

namespace {

#if defined(__i386__)
// The host calls 32-bit plug-ins with stdcall (the callee removes its
// arguments).
#define METER_CALL __attribute__((stdcall))

// The C++ runtime linked into the 32-bit DLL converts numbers with x87
// arithmetic, whose precision follows the calling thread's control word, and
// hosts commonly lower that to 24 bits (a Direct3D 9 device does): "0.1"
// would read as a float. While the files are read, the thread runs at the
// Windows default (double precision, round to nearest, exceptions masked);
// the host's word is put back afterwards. Frames need none of this: their
// arithmetic is SSE2.
class WindowsFpuDefaults {
 public:
  WindowsFpuDefaults() {
    constexpr uint16_t kWindowsDefault = 0x027F;
    __asm__ volatile("fnstcw %0" : "=m"(host_));
    __asm__ volatile("fldcw %0" : : "m"(kWindowsDefault));
  }
  ~WindowsFpuDefaults() { __asm__ volatile("fldcw %0" : : "m"(host_)); }
  WindowsFpuDefaults(const WindowsFpuDefaults&) = delete;
  WindowsFpuDefaults& operator=(const WindowsFpuDefaults&) = delete;

 private:
  uint16_t host_ = 0;
};
#else
// 64-bit Windows has a single calling convention, and its C++ runtime
// converts numbers with SSE2.
#define METER_CALL
struct WindowsFpuDefaults {};
#endif

}  // namespace

using meter::BeaconData;
using meter::Handles;
using meter::VehicleSpec;
using meter::VehicleState;

extern "C" {

void METER_CALL Load() {}
void METER_CALL Dispose() {}
int32_t METER_CALL GetPluginVersion() { return meter::kPluginVersion; }
void METER_CALL SetVehicleSpec(VehicleSpec /*spec*/) {}
void METER_CALL Initialize(int32_t /*brake*/) { meter::Initialize(); }

// The host receives Handles through a result pointer it passes as a hidden
// first argument; Elapse fills all four fields there and returns the pointer.
Handles* METER_CALL Elapse(Handles* result, VehicleState vehicle, int32_t* panel, int32_t* sound) {
  meter::Elapse(vehicle, panel, sound, *result);
  return result;
}

void METER_CALL SetPower(int32_t notch) { meter::SetPower(notch); }
void METER_CALL SetBrake(int32_t notch) { meter::SetBrake(notch); }
void METER_CALL SetReverser(int32_t position) { meter::SetReverser(position); }

void METER_CALL KeyDown(int32_t key) {
  try {
    meter::KeyDown(key, meter::DefaultPlatform());
  } catch (...) {
    // Nothing thrown crosses into the host; the key then does nothing more.
  }
}

void METER_CALL KeyUp(int32_t /*key*/) {}
void METER_CALL HornBlow(int32_t /*horn*/) {}
void METER_CALL DoorOpen() {}
void METER_CALL DoorClose() {}
void METER_CALL SetSignal(int32_t /*signal*/) {}
void METER_CALL SetBeaconData(BeaconData /*beacon*/) {}

// Thread notifications stay on: every new thread of the host reloads the
// files. The attach always reports success.
int METER_CALL DllMain(void* module, unsigned long reason, void* /*reserved*/) {
  [[maybe_unused]] const WindowsFpuDefaults fpu;
  try {
    if (reason == meter::kProcessAttach) meter::InitDefaults(meter::DefaultPlatform());
    meter::AttachPlugin(meter::DefaultPlatform(), module, static_cast<uint32_t>(reason));
  } catch (...) {
    // Out of memory while loading: the state in force stays as it is.
  }
  return 1;
}

}  // extern "C"
