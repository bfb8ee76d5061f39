#pragma once

// The product's version: the DLLs' and meterctl's version resources and
// `meterctl --version` all take it from here. Plain macros, because the
// resource compiler reads this file too.

#define METER_VERSION_MAJOR 1
#define METER_VERSION_MINOR 1
#define METER_VERSION_PATCH 0
#define METER_VERSION_TEXT "1.1.0"
