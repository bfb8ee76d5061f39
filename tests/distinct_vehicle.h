#pragma once

#include "meter/host_records.h"

namespace meter {

// A vehicle state whose every measured quantity differs, so a test sees
// which one was selected.
inline VehicleState DistinctVehicle() {
  VehicleState vehicle{};
  vehicle.speed = -30.5f;
  vehicle.brakeCylinder = 3;
  vehicle.mainReservoir = 4;
  vehicle.equalisingReservoir = 5;
  vehicle.brakePipe = 6;
  vehicle.current = -200;
  return vehicle;
}

}  // namespace meter
