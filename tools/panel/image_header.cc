/*
 * Tells an image's format from its leading bytes, reads the width and height its header gives, and
 * walks its structure to say whether the file is cut short or damaged. ReadImageHeader matches a
 * signature and passes a Bytes view to that format's size reader. ImageDamage first calls
 * ReadImageHeader and then the same format's damage walker, so both agree on the format and the
 * signature's bytes are known to be present. Bytes' number reads check no bounds, so every reader
 * tests the size before each read. Each damage walker gives an empty string for a whole structure
 * and one sentence otherwise.
 */
#include "tools/panel/image_header.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>

namespace meterctl {
namespace {

// Reads little- and big-endian numbers at offsets the caller has checked
// against the size.
class Bytes {
 public:
  // Holds a view only: the bytes must outlive the Bytes and every Span taken from it.
  explicit Bytes(std::string_view bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  std::string_view Span(std::size_t at, std::size_t length) const { return bytes_.substr(at, length); }
  // Find and Has clamp the start to the size, so a start past the end gives npos or false instead
  // of the exception substr throws for a position beyond the size.
  std::size_t Find(unsigned char byte, std::size_t from) const {
    return bytes_.find(static_cast<char>(byte), std::min(from, size()));
  }
  // Near the end a shorter piece is compared and so fails: with 14 bytes, Has(12, "IHDR") compares
  // two bytes against four.
  bool Has(std::size_t at, std::string_view text) const {
    return bytes_.substr(std::min(at, size()), text.size()) == text;
  }
  // At and the wider reads check no bounds. Le16 of the bytes 0x34 0x12 is 0x1234 and Be16 of the
  // same is 0x3412; At returns an unsigned 32-bit value, so Le32's top byte shifts into bits 24 to
  // 31 without loss.
  uint32_t At(std::size_t at) const { return static_cast<unsigned char>(bytes_[at]); }
  uint32_t Le16(std::size_t at) const { return At(at) | At(at + 1) << 8; }
  uint32_t Le24(std::size_t at) const { return Le16(at) | At(at + 2) << 16; }
  uint32_t Le32(std::size_t at) const { return Le24(at) | At(at + 3) << 24; }
  uint32_t Be16(std::size_t at) const { return At(at) << 8 | At(at + 1); }
  uint32_t Be32(std::size_t at) const { return Be16(at) << 16 | Be16(at + 2); }

 private:
  std::string_view bytes_;
};

// A zero in either dimension means no usable size, so the header counts as giving none.
std::optional<ImageSize> Positive(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return std::nullopt;
  return ImageSize{width, height};
}

std::optional<ImageSize> PngSize(const Bytes& png) {
  // The 24 bytes are the 8-byte signature, the first chunk's length and type, then IHDR's
  // big-endian width at 16 and height at 20; any first chunk but IHDR gives no size.
  if (png.size() < 24 || !png.Has(12, "IHDR")) return std::nullopt;
  const uint32_t width = png.Be32(16);
  const uint32_t height = png.Be32(20);
  // Sizes above 2^31 - 1 are beyond what PNG allows, so they count as no size.
  if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return std::nullopt;
  return Positive(width, height);
}

std::optional<ImageSize> GifSize(const Bytes& gif) {
  // The screen width and height follow the 6-byte signature as little-endian 16-bit numbers at 6
  // and 8.
  if (gif.size() < 10) return std::nullopt;
  return Positive(gif.Le16(6), gif.Le16(8));
}

std::optional<ImageSize> BmpSize(const Bytes& bmp) {
  // The 14-byte file header comes first; the info header's own size at 14 tells which layout
  // follows.
  if (bmp.size() < 18) return std::nullopt;
  const uint32_t infoSize = bmp.Le32(14);
  if (infoSize == 12) {  // the oldest header: 16-bit sizes
    if (bmp.size() < 22) return std::nullopt;
    return Positive(bmp.Le16(18), bmp.Le16(20));
  }
  // Any other header of at least 16 bytes has a 32-bit width at 18 and height at 22, so 26 bytes
  // are needed.
  if (infoSize < 16 || bmp.size() < 26) return std::nullopt;
  // Signed 32-bit sizes; a negative height stores the rows top-down.
  const auto width = static_cast<int64_t>(static_cast<int32_t>(bmp.Le32(18)));
  // Going through int64 before negating keeps the negation of -2147483648 in range; a stored
  // 0xFFFFFF9C reads as -100 and gives a height of 100.
  const auto height = static_cast<int64_t>(static_cast<int32_t>(bmp.Le32(22)));
  // A zero or negative width gives no size; a zero height is refused by Positive.
  if (width <= 0) return std::nullopt;
  return Positive(static_cast<uint32_t>(width), static_cast<uint32_t>(height < 0 ? -height : height));
}

// The first frame header among the JPEG markers; the walk stops at the image
// data, which no header follows that gives a size.
std::optional<ImageSize> JpegSize(const Bytes& jpeg) {
  // Starts past the two-byte start-of-image marker; each step expects 0xFF at at, and any other
  // byte ends the walk with no size.
  std::size_t at = 2;
  while (at < jpeg.size() && jpeg.At(at) == 0xFF) {
    while (at < jpeg.size() && jpeg.At(at) == 0xFF) ++at;  // fill bytes
    if (at == jpeg.size()) break;
    const uint32_t marker = jpeg.At(at++);
    // Start-of-image, the restart markers and 0x01 carry no length, so the walk goes straight on
    // to the next 0xFF.
    if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    // End of image or start of scan means no frame header came first; a length field not wholly in
    // the file also ends the walk.
    if (marker == 0xD9 || marker == 0xDA || at + 2 > jpeg.size()) break;
    const uint32_t length = jpeg.Be16(at);
    if (length < 2) break;
    // The start-of-frame codes C0 to CF, leaving out C4, C8 and CC, which share that range but are
    // other segments.
    const bool frameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frameHeader) {
      // A frame header holds its length, a precision byte, the height at at + 3 and the width at
      // at + 5, so seven bytes from at must be present.
      if (length < 7 || at + 7 > jpeg.size()) break;
      return Positive(jpeg.Be16(at + 5), jpeg.Be16(at + 3));
    }
    // The length counts its own two bytes, so adding it lands on the next marker's 0xFF.
    at += length;
  }
  return std::nullopt;
}

std::optional<ImageSize> WebpSize(const Bytes& webp) {
  // Lossy: the frame data starts at 20 and, after a three-byte frame tag, a key frame's start code
  // sits at 23; width and height are the low 14 bits of the 16-bit fields at 26 and 28.
  if (webp.Has(12, "VP8 ") && webp.size() >= 30 && webp.Has(23, "\x9D\x01\x2A")) {
    return Positive(webp.Le16(26) & 0x3FFF, webp.Le16(28) & 0x3FFF);
  }
  // Lossless: after the signature byte at 20, one 32-bit field packs width - 1 in bits 0 to 13 and
  // height - 1 in bits 14 to 27, so a 100 by 50 image stores 99 and 49.
  if (webp.Has(12, "VP8L") && webp.size() >= 25 && webp.At(20) == 0x2F) {
    const uint32_t bits = webp.Le32(21);
    return ImageSize{(bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1};
  }
  // Extended: the canvas width - 1 and height - 1 are 24-bit at 24 and 27; the added 1 keeps both
  // above 0 here and for lossless, so Positive is not needed.
  if (webp.Has(12, "VP8X") && webp.size() >= 30) return ImageSize{webp.Le24(24) + 1, webp.Le24(27) + 1};
  return std::nullopt;
}

// PNG's CRC-32 (the reflected polynomial 0xEDB88320), a byte at a time.
uint32_t Crc32(std::string_view bytes) {
  // The table is built once, on the first call; entry n is n's remainder after eight shift steps,
  // so the loop below handles a whole byte per lookup.
  static const std::array<uint32_t, 256> kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  // The register starts at all ones and is inverted at the end, as PNG's CRC requires.
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) crc = kTable[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// The message for a file that ends early: size is its byte count and where says what it ended
// before or inside.
std::string CutShort(std::size_t size, std::string_view where) {
  return "the file ends after " + std::to_string(size) + " bytes, " + std::string(where) +
         " (cut short, such as by an interrupted download?)";
}

// Each chunk is a 4-byte length, a 4-byte type, its data and a 4-byte CRC, 12 + length bytes in
// all: an IHDR of length 13 at 8 is followed by a chunk at 33. The loop leaves only by a return,
// at IEND or at the first problem.
std::string PngDamage(const Bytes& png) {
  bool idat = false;
  for (std::size_t at = 8;;) {
    // Eight bytes must be present to read a length and a type; running out here means no IEND
    // came.
    if (at + 8 > png.size()) return CutShort(png.size(), "before its IEND chunk");
    const uint32_t length = png.Be32(at);
    const std::string type(png.Span(at + 4, 4));
    if (length > 0x7FFFFFFF) return "chunk " + type + " at byte " + std::to_string(at) + " gives a length beyond PNG's";
    if (at == 8 && type != "IHDR") return "the first chunk is " + type + ", not IHDR";
    // After the check above, size - at - 8 cannot wrap; it is compared with the data plus its CRC.
    if (png.size() - at - 8 < std::size_t{length} + 4) {
      return CutShort(png.size(), "inside the chunk " + type + " that starts at byte " + std::to_string(at));
    }
    // The CRC covers the type and the data, not the length.
    if (Crc32(png.Span(at + 4, 4 + std::size_t{length})) != png.Be32(at + 8 + length)) {
      return "the chunk " + type + " at byte " + std::to_string(at) + " fails its CRC check (damaged)";
    }
    if (type == "IDAT") idat = true;
    // Bytes after IEND are not looked at.
    if (type == "IEND") return idat ? "" : "it has no IDAT chunk: no pixels";
    at += 12 + std::size_t{length};
  }
}

// Markers, segments and the entropy-coded data of the scans, up to the
// end-of-image marker.
std::string JpegDamage(const Bytes& jpeg) {
  // scanned records whether a start-of-scan came; it decides the cut-short wording and whether an
  // end-of-image marker counts as whole.
  bool scanned = false;
  std::size_t at = 2;
  while (true) {
    if (at >= jpeg.size())
      return CutShort(jpeg.size(), scanned ? "before its end-of-image marker" : "before its image data");
    if (jpeg.At(at) != 0xFF) return "byte " + std::to_string(at) + " should start a marker (damaged)";
    while (at < jpeg.size() && jpeg.At(at) == 0xFF) ++at;  // fill bytes
    // Only fill bytes reached the end: the size check at the loop's top then reports the file as
    // cut short.
    if (at == jpeg.size()) continue;
    const uint32_t marker = jpeg.At(at++);
    if (marker == 0xD9) return scanned ? "" : "it ends before any image data";
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    if (at + 2 > jpeg.size()) return CutShort(jpeg.size(), "inside a marker segment");
    const uint32_t length = jpeg.Be16(at);
    if (length < 2) return "the segment at byte " + std::to_string(at - 2) + " gives a length below 2 (damaged)";
    // The sum may pass the end of the file; the size check at the loop's top then reports it cut
    // short.
    at += length;
    if (marker != 0xDA) continue;
    // The scan's data runs to the next marker that is not a stuffed 0xFF 0x00
    // or a restart marker.
    scanned = true;
    // A 0xFF followed by 0x00 (a stuffed byte) or by a restart marker is data and is stepped over
    // by two; one followed by another 0xFF steps by one, so the second is tried next. The walk
    // stops with at on the 0xFF of the first other marker, which the outer loop then reads.
    while ((at = jpeg.Find(0xFF, at)) != std::string_view::npos && at + 1 < jpeg.size()) {
      const uint32_t next = jpeg.At(at + 1);
      if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7)) break;
      at += next == 0xFF ? 1 : 2;
    }
    // No later 0xFF, or one as the very last byte, means the scan's data never reaches a marker.
    if (at == std::string_view::npos || at + 1 >= jpeg.size()) {
      return CutShort(jpeg.size(), "inside its image data, before the end-of-image marker");
    }
  }
}

// The sub-blocks from at up to the empty one; where the next block starts,
// or nothing when the file ends first.
std::optional<std::size_t> SkipGifSubBlocks(const Bytes& gif, std::size_t at) {
  // A length byte n skips n + 1 bytes; the zero byte that closes the run is counted, so the result
  // is the byte after it. at may jump past the end, which ends the loop with nothing.
  while (at < gif.size()) {
    const uint32_t length = gif.At(at);
    at += 1 + length;
    if (length == 0) return at;
  }
  return std::nullopt;
}

std::string GifDamage(const Bytes& gif) {
  // The 13 bytes are the 6-byte signature and the 7-byte logical screen descriptor.
  if (gif.size() < 13) return CutShort(gif.size(), "inside its header");
  std::size_t at = 13;
  // Bit 7 of the packed byte says a global table follows; its low three bits n give 2^(n+1)
  // colours of three bytes each, so n = 7 gives 3 << 8 = 768 bytes.
  if ((gif.At(10) & 0x80) != 0) at += 3u << ((gif.At(10) & 7) + 1);  // the global colour table
  bool image = false;
  while (true) {
    if (at >= gif.size()) return CutShort(gif.size(), "before its trailer");
    const uint32_t block = gif.At(at);
    if (block == 0x3B) return image ? "" : "it holds no image";
    if (block == 0x21) {  // an extension: its label, then sub-blocks
      // The extension's introducer and label take two bytes, so its sub-blocks start at at + 2.
      const std::optional<std::size_t> next = SkipGifSubBlocks(gif, at + 2);
      if (!next) return CutShort(gif.size(), "inside an extension block");
      at = *next;
    } else if (block == 0x2C) {  // an image: descriptor, local colour table, code size, data
      // The descriptor is 10 bytes with its packed byte last; a local colour table, sized as the
      // global one is, may follow.
      if (at + 10 > gif.size()) return CutShort(gif.size(), "inside an image descriptor");
      const uint32_t packed = gif.At(at + 9);
      at += 10;
      if ((packed & 0x80) != 0) at += 3u << ((packed & 7) + 1);
      // at + 1 steps over the code size byte that precedes the data's sub-blocks.
      const std::optional<std::size_t> next = SkipGifSubBlocks(gif, at + 1);
      if (!next) return CutShort(gif.size(), "inside an image's data");
      at = *next;
      image = true;
    } else {
      return "byte " + std::to_string(at) + " starts no GIF block (damaged)";
    }
  }
}

std::string BmpDamage(const Bytes& bmp) {
  // 18 bytes hold the file header and the info header's own size field.
  if (bmp.size() < 18) return CutShort(bmp.size(), "inside its headers");
  // The offset of the pixel data, counted from the file's start.
  const uint64_t offset = bmp.Le32(10);
  const uint32_t infoSize = bmp.Le32(14);
  // Every field read below lies inside the header the file says it has.
  if (bmp.size() - 14 < (infoSize == 12 ? 12 : std::max<uint64_t>(infoSize, 16))) {
    return CutShort(bmp.size(), "inside its headers");
  }
  const std::optional<ImageSize> size = BmpSize(bmp);
  if (!size) return "its header gives no size";
  // The bit count follows the 2-byte planes field: at 24 in the 12-byte header and at 28 in the
  // longer ones, both inside the bytes the size check above demands.
  const uint64_t bits = infoSize == 12 ? bmp.Le16(24) : bmp.Le16(28);
  // Only a header of at least 20 bytes reaches the compression field at 30; a shorter one counts
  // as uncompressed.
  const uint32_t compression = infoSize >= 20 ? bmp.Le32(30) : 0;
  uint64_t pixelBytes = 0;
  if (compression == 0 || compression == 3 || compression == 6) {  // rows as they are, 4-byte aligned
    if (bits == 0) return "its header gives 0 bits per pixel";
    // Each row rounds up to whole 4-byte groups: a width of 3 at 24 bits gives (72 + 31) / 32 * 4
    // = 12 bytes. A width below 2^32 times bits below 2^16 fits in 64 bits, so only the product
    // with the height needs the check below.
    const uint64_t stride = (size->width * bits + 31) / 32 * 4;
    if (size->height > std::numeric_limits<uint64_t>::max() / stride) {
      return "its header promises more pixels than a file holds";
    }
    pixelBytes = stride * size->height;
  } else {  // compressed: the header gives the data's size
    // Without the size field, in headers under 24 bytes, compressed data counts as needing 0
    // bytes, so only the offset is checked.
    pixelBytes = infoSize >= 24 ? bmp.Le32(34) : 0;
  }
  // The offset is tested first, so the subtraction after it cannot wrap.
  if (offset > bmp.size() || bmp.size() - offset < pixelBytes) {
    return CutShort(bmp.size(), "but its header promises " + std::to_string(pixelBytes) +
                                    " bytes of pixels from byte " + std::to_string(offset));
  }
  return "";
}

std::string WebpDamage(const Bytes& webp) {
  // The RIFF size counts the bytes after the first 8, so 1000 there needs a file of 1008 bytes;
  // bytes beyond that are no problem. ReadImageHeader's match of WEBP at 8 already ensures bytes 4
  // to 7 exist, and the 64-bit sum cannot wrap.
  const uint64_t riffEnd = uint64_t{webp.Le32(4)} + 8;
  if (webp.size() < riffEnd) return CutShort(webp.size(), "but its RIFF header counts " + std::to_string(riffEnd));
  return "";
}

}  // namespace

// Each walker relies on ReadImageHeader's signature match for its first bytes; bytes of an unknown
// format give an empty string, as a whole file does.
std::string ImageDamage(std::string_view bytes) {
  const ImageHeader header = ReadImageHeader(bytes);
  const Bytes image(bytes);
  if (header.format == "PNG") return PngDamage(image);
  if (header.format == "JPEG") return JpegDamage(image);
  if (header.format == "GIF") return GifDamage(image);
  if (header.format == "BMP") return BmpDamage(image);
  if (header.format == "WebP") return WebpDamage(image);
  return "";
}

// Signatures are tried in this order and the first match wins; "BM" is only two bytes, so any file
// starting with them is taken as a BMP. The format and media type view string literals, so they
// stay valid after bytes is gone.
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
