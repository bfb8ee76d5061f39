#pragma once

// The product's version: the DLLs' and meterctl's version resources and
// `meterctl --version` all take it from here. Plain macros, because the
// resource compiler reads this file too.

#define METER_VERSION_MAJOR 1
#define METER_VERSION_MINOR 1
#define METER_VERSION_PATCH 0
#define METER_VERSION_TEXT "1.1.0"

// The plug-in DLL's FileDescription: its version resource holds it, and
// meterctl and the dial page recognise a copy of the plug-in by it, however
// the file is named.
#define METER_PLUGIN_DESCRIPTION "meter plug-in: a calibrated panel value for a cab instrument"
