#include "platform/stdio_file.h"

#include <memory>

namespace meter {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::optional<std::string> ReadRestOfStream(std::FILE* file) {
  std::setvbuf(file, nullptr, _IONBF, 0);  // reads go straight into the string
  std::string bytes(std::size_t{1} << 14, '\0');
  std::size_t size = std::fread(bytes.data(), 1, bytes.size(), file);
  if (size == bytes.size()) {
    // A large file. Its size, asked only now (a folder opened on Linux reports
    // a nonsensical one, but fails the first read), saves regrowing; it is
    // only a hint, since the loop reads to the real end either way.
    const long position = std::ftell(file);
    if (position >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
      const long end = std::ftell(file);
      if (std::fseek(file, position, SEEK_SET) != 0) return std::nullopt;
      if (end > position) bytes.resize(static_cast<std::size_t>(end) + 1);
    }
    for (;;) {
      if (size == bytes.size()) bytes.resize(bytes.size() * 2);
      const std::size_t wanted = bytes.size() - size;
      const std::size_t read = std::fread(bytes.data() + size, 1, wanted, file);
      size += read;
      if (read < wanted) break;  // the end, or a read error
    }
  }
  if (std::ferror(file)) return std::nullopt;
  bytes.resize(size);
  return bytes;
}

std::optional<std::string> ReadFileWithStdio(const std::string& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  return ReadRestOfStream(file.get());
}

}  // namespace meter
