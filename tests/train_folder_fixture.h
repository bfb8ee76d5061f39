#pragma once

// Small train folders for tests: stand-in DLLs recognised by their bytes
// alone, the files the simulator and the plug-in read, and a writer that puts
// a folder on disk for meterctl.

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/version.h"
#include "tools/train/train_folder.h"

namespace meter {

inline std::string Utf16Le(std::string_view ascii) {
  std::string bytes;
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// A DLL as far as the reader looks: a header, a version resource's
// FileDescription in UTF-16LE, ended by a NUL, and some padding.
inline std::string FakeDll(std::string_view description) {
  using namespace std::string_literals;
  return "MZ\x90\0"s + std::string(60, '\0') + Utf16Le("FileDescription") + std::string(2, '\0') +
         Utf16Le(description) + std::string(2, '\0') + std::string(32, '\x5A');
}
inline std::string MeterDll() { return FakeDll(METER_PLUGIN_DESCRIPTION); }
inline std::string LoaderDll() { return FakeDll("plug-in loader"); }

inline std::string MeterSettings(int outputPanel, std::string_view input = "SPEED") {
  return "[DATA]\r\ndevelop=0\r\nOutputPanel=" + std::to_string(outputPanel) + "\r\nInputData=" + std::string(input) +
         "\r\n";
}

// A panel file with a background and one needle per subject, each needle's
// image named image (no extension: the simulator adds .bmp).
inline std::string PanelWithNeedles(const std::vector<std::string>& subjects, std::string_view background = "panel.bmp",
                                    std::string_view image = "needle") {
  std::string text = "[This]\r\nDaytimeImage = " + std::string(background) + "\r\n";
  for (const std::string& subject : subjects) {
    text += "\r\n[Needle]\r\nSubject = " + subject + "\r\nLocation = 100, 100\r\nDaytimeImage = " + std::string(image) +
            "\r\n";
  }
  return text;
}

// A whole 1 x 1 BMP of 24 bits, one red pixel: the page decodes it.
inline std::string TinyBmp() {
  using namespace std::string_literals;
  return "BM\x3A\0\0\0\0\0\0\0\x36\0\0\0"s                                // the file: 58 bytes, pixels at 54
         "\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0\0\0\0\0\x04\0\0\0"s  // 40-byte header: 1 x 1, 24 bits
         "\x13\x0B\0\0\x13\x0B\0\0\0\0\0\0\0\0\0\0"s
         "\0\0\xFF\0"s;  // no palette; the row
}

// A train folder as a list of files: added, replaced, removed by path.
class TrainFolderBuilder {
 public:
  TrainFolderBuilder& Add(const std::string& path, std::string bytes) {
    files_[path] = std::move(bytes);
    return *this;
  }
  TrainFolderBuilder& Remove(const std::string& path) {
    files_.erase(path);
    return *this;
  }

  std::vector<meterctl::TrainFile> Files() const {
    std::vector<meterctl::TrainFile> files;
    for (const auto& [path, bytes] : files_) files.push_back({path, bytes});
    return files;
  }

  // Writes every file under root, making its folders.
  void WriteTo(const std::filesystem::path& root) const {
    for (const auto& [path, bytes] : files_) {
      const std::filesystem::path file = root / std::filesystem::path(reinterpret_cast<const char8_t*>(path.c_str()));
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary) << bytes;
    }
  }

  // A folder whose ats.cfg names meter.dll, a copy of this plug-in feeding
  // slot 20, with its table, and a panel with one needle on that slot.
  static TrainFolderBuilder DirectMeter() {
    TrainFolderBuilder folder;
    folder.Add("ats.cfg", "meter.dll\r\n")
        .Add("meter.dll", MeterDll())
        .Add("meter.ini", MeterSettings(20))
        .Add("meter.csv", "0,0\n100,200\n")
        .Add("panel2.cfg", PanelWithNeedles({"ats20"}))
        .Add("panel.bmp", TinyBmp())
        .Add("needle.bmp", TinyBmp());
    return folder;
  }

 private:
  std::map<std::string, std::string> files_;
};

// Code page 932 as far as the tests' names need it: whole names mapped.
inline meterctl::CodePage932Decoder FakeDecoder(std::map<std::string, std::string> names) {
  return [names = std::move(names)](std::string_view bytes) -> std::optional<std::string> {
    const auto found = names.find(std::string(bytes));
    if (found == names.end()) return std::nullopt;
    return found->second;
  };
}

}  // namespace meter
