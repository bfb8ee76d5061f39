#pragma once

// Which image format a file is in, told by its bytes rather than its name,
// and the size its header gives: for the formats the current browsers show.

#include <cstdint>
#include <optional>
#include <string_view>

namespace meterctl {

struct ImageSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

struct ImageHeader {
  std::string_view format;        // "PNG", "JPEG", "GIF", "BMP", "WebP"; empty for any other bytes
  std::string_view mediaType;     // "image/png", ...; empty with format
  std::optional<ImageSize> size;  // nothing when the header is cut short or gives no positive size
};

ImageHeader ReadImageHeader(std::string_view bytes);

}  // namespace meterctl
