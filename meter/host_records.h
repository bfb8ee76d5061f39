#pragma once

// The records the host passes across its plug-in interface, laid out byte for
// byte as the host's interface fixes them (little-endian, no gaps). The same
// layout holds for the 32-bit and the 64-bit build.

#include <cstddef>
#include <cstdint>

namespace meter {

struct VehicleState {
  uint8_t notRead0[8];
  float speed;  // "SPEED" (absolute value)
  uint8_t notRead12[4];
  float brakeCylinder;        // "BC"
  float mainReservoir;        // "MR"
  float equalisingReservoir;  // "ER"
  float brakePipe;            // "BP"
  uint8_t notRead32[4];
  float current;  // "AM" (signed), "AMABS" (absolute value)
};

// What Elapse hands back. The plug-in writes all four fields every frame:
// the handle positions unchanged, and "continue" as the constant-speed
// instruction. Hosts and loaders commonly pass a fresh temporary here, so a
// field left alone would hand back whatever that memory held.
struct Handles {
  int32_t brakeNotch;
  int32_t powerNotch;
  int32_t reverserPosition;
  int32_t constantSpeed;  // 0 continue, 1 enable, 2 disable
};

inline constexpr int32_t kConstantSpeedContinue = 0;

struct VehicleSpec {
  int32_t notRead[5];
};

struct BeaconData {
  int32_t notRead[4];
};

inline constexpr int kHostArraySize = 256;
using PanelArray = int32_t[kHostArraySize];

// Whether an OutputPanel value selects a slot of the panel array; any other
// value makes the meter write nothing.
constexpr bool IsPanelSlot(int32_t slot) { return slot >= 0 && slot < kHostArraySize; }

// The host numbers its plug-in keys 0 to 15.
inline constexpr int32_t kHostKeyCount = 16;

static_assert(sizeof(float) == 4 && sizeof(double) == 8);
static_assert(sizeof(VehicleState) == 40);
static_assert(offsetof(VehicleState, speed) == 8);
static_assert(offsetof(VehicleState, brakeCylinder) == 16);
static_assert(offsetof(VehicleState, mainReservoir) == 20);
static_assert(offsetof(VehicleState, equalisingReservoir) == 24);
static_assert(offsetof(VehicleState, brakePipe) == 28);
static_assert(offsetof(VehicleState, current) == 36);
static_assert(sizeof(Handles) == 16);
static_assert(offsetof(Handles, brakeNotch) == 0);
static_assert(offsetof(Handles, powerNotch) == 4);
static_assert(offsetof(Handles, reverserPosition) == 8);
static_assert(offsetof(Handles, constantSpeed) == 12);
static_assert(sizeof(VehicleSpec) == 20);
static_assert(sizeof(BeaconData) == 16);
static_assert(sizeof(PanelArray) == 1024);

}  // namespace meter
