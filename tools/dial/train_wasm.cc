// The dial page's train folder in its WebAssembly core: the folder the
// author drops is read by the same code as meterctl's (ReadTrainFolder), and
// the page's data for the needle picked is made as meterctl dial makes it
// (MakeTrainDialPage).
//
// The page hands over each file as its path and bytes, written into the
// buffer file_buffer returns, then add_file; train_report and dial_page put
// their JSON into the result, which result_text points to.
//
// Names in code page 932 are decoded by the page (the browser's Shift_JIS
// decoder): the one function the core imports. The decoder is called for
// the names the reader meets, which a copy decoded beforehand could not
// know.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/json.h"
#include "tools/train/dial_page.h"
#include "tools/train/train_folder.h"

// Decodes size bytes at in from code page 932 into UTF-8 at out, which has
// room for 3 bytes per byte in; the length written, or -1 when the bytes are
// not code page 932 text.
__attribute__((import_module("env"), import_name("decode_cp932"))) int32_t DecodeCp932(const char* in, uint32_t size,
                                                                                       char* out);

namespace {

std::vector<meterctl::TrainFile> files;
std::optional<meterctl::TrainFolder> folder;
std::string buffer;
std::string result;

std::optional<std::string> Decode(std::string_view bytes) {
  std::string text(3 * bytes.size(), '\0');
  const int32_t size = DecodeCp932(bytes.data(), static_cast<uint32_t>(bytes.size()), text.data());
  if (size < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(size));
  return text;
}

}  // namespace

extern "C" {

// Forgets the files handed over and the folder read from them.
__attribute__((export_name("clear_files"))) void ClearFiles() {
  files.clear();
  folder.reset();
  buffer = std::string();
}

// Room for a file's path and bytes, one after the other; the pointer stays
// valid until the next call.
__attribute__((export_name("file_buffer"))) char* FileBuffer(uint32_t size) {
  buffer.assign(size, '\0');
  return buffer.data();
}

// Adds the file in the buffer: its path's pathSize bytes (UTF-8, '/' between
// folders, relative to the train folder), then its bytes.
__attribute__((export_name("add_file"))) void AddFile(uint32_t pathSize) {
  const std::size_t split = pathSize < buffer.size() ? pathSize : buffer.size();
  files.push_back({buffer.substr(0, split), buffer.substr(split)});
  buffer = std::string();
  folder.reset();
}

// Reads the files as the simulator and the plug-in read a train folder; the
// report (TrainFolderJson) in the result. Returns the result's size.
__attribute__((export_name("train_report"))) uint32_t TrainReport() {
  folder = meterctl::ReadTrainFolder(files, Decode);
  result = meterctl::TrainFolderJson(*folder);
  return static_cast<uint32_t>(result.size());
}

// The page's data for the folder's needle (in the report's needles), the
// paths under the root's rootSize bytes in the buffer, as meterctl dial makes
// it: {"data": DATA} in the result, or {"error": TEXT}. Returns its size.
__attribute__((export_name("dial_page"))) uint32_t DialPage(uint32_t needle, uint32_t rootSize) {
  const std::string root = buffer.substr(0, rootSize);
  if (!folder) folder = meterctl::ReadTrainFolder(files, Decode);
  std::string error;
  const std::optional<meterctl::DialPage> page =
      meterctl::MakeTrainDialPage(files, *folder, needle, root, Decode, error);
  result = page ? meterctl::JsonObject({{"data", page->data}})
                : meterctl::JsonObject({{"error", meterctl::JsonString(error)}});
  return static_cast<uint32_t>(result.size());
}

// The result of the last train_report or dial_page.
__attribute__((export_name("result_text"))) const char* ResultText() { return result.data(); }

}  // extern "C"
