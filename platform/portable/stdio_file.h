#pragma once

// Reading a whole file through C stdio, for the portable platform: stdio
// takes the path's bytes as the system gives them.

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/platform.h"

namespace meter {

// Asked before each piece of a read: whether it may go on. Empty: always.
using InTime = std::function<bool()>;

// The rest of an open binary stream, which should hold exactly `size` more
// bytes, read kReadPiece bytes at a time: kChanged when it holds fewer or
// more, kFailed when a read fails, kTooSlow when inTime says no.
// The caller opens and closes the stream.
FileBytes ReadExactly(std::FILE* file, std::size_t size, const InTime& inTime = {});

// The file at path read whole, as Platform::ReadFile promises: kChanged when
// its size or last-write time after the read differs from before it, or the
// bytes read differ from that size; kTooSlow as ReadExactly.
FileBytes ReadFileWithStdio(const std::string& path, const InTime& inTime = {});

// A file-system time as the Win32 file system counts it.
FileTime ToFileTime(std::filesystem::file_time_type time);

}  // namespace meter
