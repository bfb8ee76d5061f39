#include "tools/panel/image_header.h"

#include <algorithm>
#include <cstddef>

namespace meterctl {
namespace {

// Reads little- and big-endian numbers at offsets the caller has checked
// against the size.
class Bytes {
 public:
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool Has(std::size_t at, std::string_view text) const {
    return bytes_.substr(std::min(at, size()), text.size()) == text;
  }
  uint32_t At(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
  uint32_t Le16(std::size_t at) const { return At(at) | At(at + 1) << 8; }
  uint32_t Le24(std::size_t at) const { return Le16(at) | At(at + 2) << 16; }
  uint32_t Le32(std::size_t at) const { return Le24(at) | At(at + 3) << 24; }
  uint32_t Be16(std::size_t at) const { return At(at) << 8 | At(at + 1); }
  uint32_t Be32(std::size_t at) const { return Be16(at) << 16 | Be16(at + 2); }

 private:
  std::string_view bytes_;
};

std::optional<ImageSize> Positive(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return ImageSize{width, height};
}

std::optional<ImageSize> PngSize(const Bytes& png) {
  if (png.size() < 24 || !png.Has(12, "IHDR")) return std::nullopt;
  const uint32_t width = png.Be32(16);
  const uint32_t height = png.Be32(20);
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
  return Positive(width, height);
}

std::optional<ImageSize> GifSize(const Bytes& gif) {
  if (gif.size() < 10) return std::nullopt;
  return Positive(gif.Le16(6), gif.Le16(8));
}

std::optional<ImageSize> BmpSize(const Bytes& bmp) {
  if (bmp.size() < 18) return std::nullopt;
  const uint32_t infoSize = bmp.Le32(14);
  if (infoSize == 12) {  // the oldest header: 16-bit sizes
    if (bmp.size() < 22) return std::nullopt;
    return Positive(bmp.Le16(18), bmp.Le16(20));
  }
  if (infoSize < 16 || bmp.size() < 26) return std::nullopt;
  // Signed 32-bit sizes; a negative height stores the rows top-down.
  const auto width = static_cast<int64_t>(static_cast<int32_t>(bmp.Le32(18)));
  const auto height = static_cast<int64_t>(static_cast<int32_t>(bmp.Le32(22)));
  if (width <= 0) return std::nullopt;
  return Positive(static_cast<uint32_t>(width), static_cast<uint32_t>(height < 0 ? -height : height));
}

// The first frame header among the JPEG markers; the walk stops at the image
// data, which no header follows that gives a size.
std::optional<ImageSize> JpegSize(const Bytes& jpeg) {
  std::size_t at = 2;
  while (at < jpeg.size() && jpeg.At(at) == 0xFF) {
    while (at < jpeg.size() && jpeg.At(at) == 0xFF) ++at;  // fill bytes
    if (at == jpeg.size()) break;
    const uint32_t marker = jpeg.At(at++);
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD9 || marker == 0xDA || at + 2 > jpeg.size()) break;
    const uint32_t length = jpeg.Be16(at);
    if (length < 2) break;
    const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frameHeader) {
      if (length < 7 || at + 7 > jpeg.size()) break;
      return Positive(jpeg.Be16(at + 5), jpeg.Be16(at + 3));
    }
    at += length;
  }
  return std::nullopt;
}

std::optional<ImageSize> WebpSize(const Bytes& webp) {
  if (webp.Has(12, "VP8 ") && webp.size() >= 30 && webp.Has(23, "\x9D\x01\x2A")) {
    return Positive(webp.Le16(26) & 0x3FFF, webp.Le16(28) & 0x3FFF);
  }
  if (webp.Has(12, "VP8L") && webp.size() >= 25 && webp.At(20) == 0x2F) {
    const uint32_t bits = webp.Le32(21);
    return ImageSize{(bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1};
  }
  if (webp.Has(12, "VP8X") && webp.size() >= 30) return ImageSize{webp.Le24(24) + 1, webp.Le24(27) + 1};
  return std::nullopt;
}

}  // namespace

ImageHeader ReadImageHeader(std::string_view bytes) {
  const Bytes image(bytes);
  if (image.Has(0, "\x89PNG\r\n\x1A\n")) return {"PNG", "image/png", PngSize(image)};
  if (image.Has(0, "\xFF\xD8\xFF")) return {"JPEG", "image/jpeg", JpegSize(image)};
  if (image.Has(0, "GIF87a") || image.Has(0, "GIF89a")) return {"GIF", "image/gif", GifSize(image)};
  if (image.Has(0, "BM")) return {"BMP", "image/bmp", BmpSize(image)};
  if (image.Has(0, "RIFF") && image.Has(8, "WEBP")) return {"WebP", "image/webp", WebpSize(image)};
  return {};
}

}  // namespace meterctl
