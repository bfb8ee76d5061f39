#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/meterctl/system.h"

namespace meterctl {

bool ReadsSettingsThroughWindows() { return false; }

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

std::unique_ptr<FrameTarget> OpenPluginDll(const std::string& /*path*/, std::string& /*absolutePath*/,
                                           std::string& error) {
  error = "loading the plug-in DLL needs Windows (or wine); without --plugin the core runs directly";
  return nullptr;
}

}  // namespace meterctl
