#pragma once

// Files through C stdio and std::filesystem, for the portable platform: both
// take the path's bytes as the system gives them.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace meter {

// What the file system says of the file at path, by name.
FileLook LookAtFileByName(const std::string& path);

// The rest of an open binary stream, which should hold exactly `size` more
// bytes, read as ReadInPieces reads (fread cannot be interrupted: a piece
// takes what it takes). The caller opens and closes the stream.
FileBytes ReadExactly(std::FILE* file, uint64_t size, const Elapsed& elapsed = {},
                      std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

// The file at path read whole, as Platform::ReadFile promises, provided it
// is the version `seen` describes; `lookAfter` gives the look taken after
// the read.
FileBytes ReadFileWithStdio(const std::string& path, const FileLook& seen, const Elapsed& elapsed,
                            std::optional<std::chrono::milliseconds> timeLimit,
                            const std::function<FileLook()>& lookAfter);

// Looks, then reads without a time limit.
FileBytes ReadFileWithStdio(const std::string& path);

// A file-system time as the Win32 file system counts it.
FileTime ToFileTime(std::filesystem::file_time_type time);

}  // namespace meter
