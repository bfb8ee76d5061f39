#pragma once

// What meterctl needs from the system beyond the plug-in's own platform
// services. One implementation per system, chosen by CMake: Win32 in
// system_win32.cc, everything else in system_portable.cc. Paths are UTF-8 on
// Windows, as for the platform services.

#include <memory>
#include <string>
#include <string_view>

#include "tools/meterctl/frame_target.h"

namespace meterctl {

// Whether settings are read through Windows' own profile service, as the
// plug-in reads them, rather than the portable stand-in.
bool ReadsSettingsThroughWindows();

// The path made absolute, relative to the current directory, on Windows,
// whose profile service looks for a name without a folder in the Windows
// folder and whose loader searches its own places for a bare DLL name.
// Elsewhere the path as given, which the system reads alike.
std::string AbsolutePath(const std::string& path);

// Writes the whole file; false, with the reason in error, when it cannot.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

// Whether the two paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);

// Loads the plug-in DLL as a host does, from the absolute form of path (so
// that the system's search order plays no part), and calls its start
// exports. Nothing, with the reason in error, when it cannot be loaded
// (always, where there is no Windows loader). absolutePath receives the path
// the DLL was loaded from.
std::unique_ptr<FrameTarget> OpenPluginDll(const std::string& path, std::string& absolutePath,
                                           std::string& error);

}  // namespace meterctl
