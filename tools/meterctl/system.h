#pragma once

// What meterctl needs from the system beyond the plug-in's own platform
// services. One implementation per system, chosen by CMake: Win32 in
// system_win32.cc, everything else in system_portable.cc. Paths are UTF-8 on
// Windows, as for the platform services.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/meterctl/frame_target.h"

namespace meterctl {

// The path made absolute, relative to the current directory, on Windows,
// whose profile service looks for a name without a folder in the Windows
// folder and whose loader searches its own places for a bare DLL name.
// Elsewhere the path as given, which the system reads alike.
std::string AbsolutePath(const std::string& path);

// Writes the whole file; false, with the reason in error, when it cannot.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

// Whether the two paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);

// The file that parts name inside the folder of the file at besidePath, the
// names matched without regard to letter case as on Windows, where the
// simulator runs: there by the file system itself; elsewhere part by part,
// ASCII letters only, the first in name order where several names differ
// only in case. "." and ".." keep their meaning. Nothing when no file
// matches.
std::optional<std::string> FindBesideIgnoringCase(const std::string& besidePath, const std::vector<std::string>& parts);

// Text in code page 932 (Japanese, as Windows has it) as UTF-8; nothing when
// the bytes are not valid there.
std::optional<std::string> DecodeCodePage932(std::string_view text);

// The plain text on the clipboard, as UTF-8; nothing, with the reason in
// error, when there is none or it cannot be read (always, where meterctl
// has no clipboard to read).
std::optional<std::string> ReadClipboardText(std::string& error);

// Loads the plug-in DLL as a host does, from the absolute form of path (so
// that the system's search order plays no part), and calls its start
// exports. Nothing, with the reason in error, when it cannot be loaded
// (always, where there is no Windows loader). absolutePath receives the path
// the DLL was loaded from.
std::unique_ptr<FrameTarget> OpenPluginDll(const std::string& path, std::string& absolutePath, std::string& error);

}  // namespace meterctl
