#pragma once

#include <cstdint>

#include "meter/calibration_table.h"
#include "meter/input_source.h"

namespace meter {

// What the files decide: the settings and the calibration table. Read by
// every frame, replaced only by a settings or table load. The plug-in keeps
// it immutable once published, so a reload builds a new one aside and swaps
// it in whole (a frame sees the old or the new one, never a mixture).
struct MeterConfig {
  int32_t developMode = 0;   // any non-zero value means on
  int32_t outputPanel = -1;  // only 0..255 is ever written
  InputSetting inputData{"AM"};
  CalibrationTable table;
};

// What the host's calls change between frames. Touched only on the host's
// simulation thread.
struct MeterState {
  int32_t brakeNotch = 0;
  int32_t powerNotch = 0;
  int32_t reverserPosition = 0;
  double inputValue = 0.0;  // survives from frame to frame and across Initialize
  int32_t manualValue = 0;
};

}  // namespace meter
