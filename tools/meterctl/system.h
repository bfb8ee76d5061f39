#pragma once

// What meterctl needs from the system beyond the plug-in's own platform
// services. One implementation per system, chosen by CMake: Win32 in
// system_win32.cc, everything else in system_portable.cc. Paths are UTF-8 on
// Windows, as for the platform services.

#include <cstdint>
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

// A file written whole or not at all. The bytes go to a new file in the
// same folder; Commit checks that every byte arrived, flushes it to the disk
// and puts it in place of the file in one step (a rename on POSIX; on
// Windows ReplaceFileW, which keeps the original's attributes, or
// MoveFileExW for a new file). The original keeps its permissions; through a
// symbolic link, the link stays and its target is replaced. Until Commit
// succeeds the file at the path is as it was, and a writer destroyed without
// a successful Commit leaves no file behind. Errors read "cannot write PATH:
// REASON", PATH as given.
class WholeFileWriter {
 public:
  virtual ~WholeFileWriter() = default;
  // Appends bytes; false, with the reason in error, when not all of them were
  // written (a full disk, a quota or file-size limit). The writer is then
  // spent.
  virtual bool Write(std::string_view bytes, std::string& error) = 0;
  // Puts the written bytes in place; false, with the reason in error, when
  // they cannot be (a read-only file, one another program holds).
  virtual bool Commit(std::string& error) = 0;
};

// A writer for the file at path; nothing, with the reason in error, when no
// file can be made beside it (a read-only folder, no such folder) or the
// file may not be replaced (read-only).
std::unique_ptr<WholeFileWriter> StartWholeFile(const std::string& path, std::string& error);

// The whole file written with StartWholeFile in one go.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

// The path of a file of this name in the user's folder for temporary files
// (TMPDIR, else /tmp; on Windows GetTempPathW's).
std::string TemporaryFile(std::string_view name);

// Whether path names an existing file or folder.
bool PathExists(const std::string& path);

// How OpenInBrowser went: handed to the desktop, no way to hand it over
// here (no xdg-open on PATH), or refused, with the reason in error.
enum class Opening { kOpened, kNoOpener, kFailed };

// Opens the file at path in the default browser without waiting for it:
// ShellExecuteW on Windows; elsewhere xdg-open, found on PATH, started in a
// session of its own so that it outlives meterctl and its terminal.
Opening OpenInBrowser(const std::string& path, std::string& error);

// Whether the two paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);

// How many names (hard links) the file at path has, through a symbolic link
// its target's; nothing when it cannot be told.
std::optional<uint64_t> LinkCount(const std::string& path);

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
