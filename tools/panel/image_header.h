#pragma once

// Which image format a file is in, told by its bytes rather than its name,
// the size its header gives, and whether the file holds all that its
// structure promises: for the formats the current browsers show.

#include <cstdint>
#include <optional>
#include <string>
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

// Why an image of a format ReadImageHeader knows cannot decode whole, as far
// as its structure tells without decoding the pixels: a file cut short (an
// interrupted download) or damaged. Empty when the structure is complete:
// PNG, every chunk whole with a true CRC, IHDR first, some IDAT, up to IEND;
// JPEG, a scan and then the end-of-image marker; GIF, every block whole up
// to the trailer; BMP, the pixel data its header promises; WebP, the bytes
// its RIFF header counts. Empty too for bytes in no known format.
std::string ImageDamage(std::string_view bytes);

}  // namespace meterctl
