#pragma once

// Something that takes the host's calls frame by frame: the plug-in's core
// run directly, or the real plug-in DLL loaded through its exports.

#include <cstdint>

#include "meter/host_records.h"

namespace meterctl {

class FrameTarget {
 public:
  virtual ~FrameTarget() = default;
  virtual void KeyDown(int32_t key) = 0;
  virtual void Elapse(const meter::VehicleState& vehicle, int32_t* panel, int32_t* sound) = 0;
};

}  // namespace meterctl
