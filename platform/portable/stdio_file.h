#pragma once

// Reading a whole file through C stdio, for the portable platform: stdio
// takes the path's bytes as the system gives them.

#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace meter {

// The rest of an open binary stream, which should hold exactly `size` more
// bytes: kChanged when it holds fewer or more, kFailed when a read fails.
// The caller opens and closes the stream.
FileBytes ReadExactly(std::FILE* file, std::size_t size);

// The file at path read whole, as Platform::ReadFile promises: kChanged when
// its size or last-write time after the read differs from before it, or the
// bytes read differ from that size.
FileBytes ReadFileWithStdio(const std::string& path);

}  // namespace meter
