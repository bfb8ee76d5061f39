#include <iconv.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "meter/c_text.h"
#include "tools/meterctl/system.h"

namespace meterctl {

std::string AbsolutePath(const std::string& path) { return path; }

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) error = "cannot write " + path + ": " + std::strerror(errno);
  return written && closed;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

std::optional<std::string> FindBesideIgnoringCase(const std::string& besidePath,
                                                  const std::vector<std::string>& parts) {
  const std::size_t slash = besidePath.rfind('/');
  std::string path = slash == std::string::npos ? "" : besidePath.substr(0, slash + 1);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    std::error_code error;
    std::string found;
    if (part == "." || part == ".." || std::filesystem::exists(path + part, error)) {
      found = part;
    } else {
      std::filesystem::directory_iterator entry(path.empty() ? "." : path, error);
      for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (meter::EqualsIgnoringCase(name, part) && (found.empty() || name < found)) found = name;
      }
    }
    if (found.empty()) return std::nullopt;
    path += found;
    if (i + 1 < parts.size()) path += '/';
  }
  return path;
}

std::optional<std::string> DecodeCodePage932(std::string_view text) {
  const iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A character of code page 932 takes at most three bytes in UTF-8.
  std::string decoded(text.size() * 3, '\0');
  char* in = const_cast<char*>(text.data());  // iconv does not write through it
  std::size_t inLeft = text.size();
  char* out = decoded.data();
  std::size_t outLeft = decoded.size();
  const std::size_t converted = iconv(converter, &in, &inLeft, &out, &outLeft);
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  decoded.resize(decoded.size() - outLeft);
  return decoded;
}

std::optional<std::string> ReadClipboardText(std::string& error) {
  error = "meterctl reads the clipboard on Windows only";
  return std::nullopt;
}

std::unique_ptr<FrameTarget> OpenPluginDll(const std::string& /*path*/, std::string& /*absolutePath*/,
                                           std::string& error) {
  error = "loading the plug-in DLL needs Windows (or wine); without --plugin the core runs directly";
  return nullptr;
}

}  // namespace meterctl
