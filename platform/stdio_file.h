#pragma once

// Reading a whole file through C stdio, shared by both platforms: stdio takes
// the path's bytes as the system gives them, where std::filesystem would
// reinterpret their encoding.

#include <cstdio>
#include <optional>
#include <string>

namespace meter {

// The rest of an open binary stream; nothing when a read fails part-way.
// The caller opens and closes the stream.
std::optional<std::string> ReadRestOfStream(std::FILE* file);

// The file at path opened with fopen(path, "rb"), read whole and closed.
std::optional<std::string> ReadFileWithStdio(const std::string& path);

}  // namespace meter
