/*
 * Tests meterctl's dial command and the parts it is built from. ReadImageHeader and ImageDamage
 * get image bytes built here by the Png, Bmp, Gif, Jpeg and Webp helpers. AssembleDialPage fills
 * the page template's markers, and MakeDialPage reads a panel text through a findImage callback.
 * The whole command runs in a temporary folder through the MeterctlFolderTest fixture. DataOf cuts
 * the page's data out from between the assembled template's fixed text, and a strict JSON reader
 * parses it, so each test sees the data as the page's script would, next to the warnings on
 * standard error and the exit status.
 */
#include "tools/meterctl/dial.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "meter/input_source.h"
#include "plugin/version.h"
#include "tests/meterctl_fixture.h"
#include "tools/dial/page_assets.h"
#include "tools/panel/image_header.h"

namespace meter {
namespace {

using namespace std::string_literals;

// ---- Image headers, as small as the size readers need.

std::string Le16(uint32_t v) { return {static_cast<char>(v & 255), static_cast<char>(v >> 8 & 255)}; }
// The low 24 bits, low byte first; the VP8X case stores 299 and 199 with it, and the expected size
// 300 by 200 shows the reader adds one to each.
std::string Le24(uint32_t v) { return Le16(v) + static_cast<char>(v >> 16 & 255); }
// Four bytes, low first, made of two Le16 halves; Be16 and Be32 give the same values high byte
// first, for the PNG and JPEG fields.
std::string Le32(uint32_t v) { return Le16(v) + Le16(v >> 16); }
std::string Be16(uint32_t v) { return {static_cast<char>(v >> 8 & 255), static_cast<char>(v & 255)}; }
std::string Be32(uint32_t v) { return Be16(v >> 16) + Be16(v); }

// PNG's CRC-32, bit by bit.
uint32_t Crc32(std::string_view bytes) {
  // Starts from all ones and takes each byte in. Each bit shifts out to the right, and the
  // constant is xored in whenever the bit shifted out was 1. The result is inverted at the end. It
  // needs no table, which is enough for the few bytes a test image has.
  uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0);
  }
  return ~crc;
}
// A chunk is its data length (big-endian, not counting the 12 framing bytes), its type, its data,
// then a CRC over type and data only; an empty IEND is exactly 12 bytes.
std::string PngChunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<uint32_t>(data.size())) + type + data + Be32(Crc32(type + data));
}

// Whole files, every structure complete; the pixels need not decode.
std::string Png(uint32_t width, uint32_t height) {
  // The signature (8 bytes), IHDR (12 + 13 = 25), IDAT (12 + 5 = 17) and IEND (12) make 62 bytes.
  // IDAT starts at byte 33, the offset the damage messages below name, and its data runs from byte
  // 41 to 45.
  return "\x89PNG\r\n\x1A\n"s + PngChunk("IHDR", Be32(width) + Be32(height) + "\x08\x06\0\0\0"s) +
         PngChunk("IDAT", "\x78\x9C\x63\0\0"s) + PngChunk("IEND", "");
}
std::string Bmp(int32_t width, int32_t height) {
  // Each row of 24-bit pixels is rounded up to whole 4-byte words. Width 3 needs 72 bits, and (72
  // + 31) / 32 * 4 = 12 bytes. A negative width counts as 0 here, so its file carries no pixels.
  const uint32_t stride = (static_cast<uint32_t>(std::max(width, 0)) * 24 + 31) / 32 * 4;
  // The height's sign does not change the pixel count: Bmp(3, 5) and Bmp(3, -5) both carry 12 * 5
  // = 60 pixel bytes after the 54-byte headers.
  const std::string pixels(std::size_t{stride} * static_cast<uint32_t>(height < 0 ? -height : height), '\x7F');
  // A 14-byte file header ends in the pixel offset 54. Then comes a 40-byte header, its own size
  // first, with width, height, 24 bits per pixel and zeros to its end. The file-size field counts
  // the pixels too.
  return "BM" + Le32(static_cast<uint32_t>(54 + pixels.size())) + Le32(0) + Le32(54) + Le32(40) +
         Le32(static_cast<uint32_t>(width)) + Le32(static_cast<uint32_t>(height)) + Le16(1) + Le16(24) +
         std::string(24, '\0') + pixels;
}
// The first 19 bytes are the signature, the two size fields, three more bytes and the 6-byte
// global colour table, so byte 19 is where the first block must start; the damage case replaces it
// there.
std::string Gif(uint32_t width, uint32_t height) {
  return "GIF89a" + Le16(width) + Le16(height) + "\x80\0\0"s + std::string(6, '\0') +  // a global colour table
         "\x21\xF9\x04\0\0\0\0\0"s +                                                   // an extension
         "\x2C" + Le32(0) + Le16(width) + Le16(height) + "\0\x02\x02\x44\x01\0\x3B"s;
}
std::string Jpeg(uint32_t width, uint32_t height) {
  // Bytes 0 to 26 hold the start marker, a 20-byte application segment and a 7-byte table segment.
  // The frame header follows a fill byte. Its height field sits at bytes 33 and 34, height before
  // width, so a cut to 34 bytes ends inside that field. The two scans follow, the first holding
  // 0xFF bytes that a reader must step over rather than take as markers.
  return "\xFF\xD8"s + "\xFF\xE0" + Be16(16) + "JFIF" + std::string(10, '\0') +  // an application segment
         "\xFF\xC4" + Be16(5) + "\x01\x02\x03" +                                 // tables, whose marker is no frame
         "\xFF\xFF\xC2" + Be16(17) + "\x08" + Be16(height) + Be16(width) + "\x03" + std::string(9, '\0') + "\xFF\xDA" +
         Be16(8) + std::string(6, '\0') + "\x12\xFF\x00\x34\xFF\xD3\x56" +  // a scan, a restart
         "\xFF\xDA" + Be16(8) + std::string(6, '\0') + "\x78" +             // a second scan
         "\xFF\xD9";
}
std::string Webp(std::string_view chunk, const std::string& payload) {
  // The RIFF size counts the WEBP tag, the chunk type and the chunk size (12 bytes) plus the
  // payload; the chunk's own size counts the payload alone.
  return "RIFF" + Le32(static_cast<uint32_t>(12 + payload.size())) + "WEBP" + std::string(chunk) +
         Le32(static_cast<uint32_t>(payload.size())) + payload;
}
// An 18-byte header of a format the browsers do not show; all these tests need is that it is none
// of PNG, GIF, BMP, JPEG or WebP.
const std::string kTga = "\0\0\x02\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x20\x08"s;

TEST(ImageHeaderTest, FormatAndSize) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view format;
    std::string_view mediaType;
    std::optional<std::pair<uint32_t, uint32_t>> size;
  };
  // Each case gives the format and media type ReadImageHeader must report, and the size if its
  // header yields one. A known format with no usable size still reports its format. In the lossy
  // WebP case, the bit above the width in its field must be masked off to give 300. The lossless
  // case packs width and height less one into 14-bit fields: (199 << 14) | 299 gives 300 by 200.
  const Case cases[] = {
      {"PNG", Png(1024, 768), "PNG", "image/png", {{1024, 768}}},
      {"GIF89a", Gif(24, 200), "GIF", "image/gif", {{24, 200}}},
      {"GIF87a", "GIF87a" + Le16(3) + Le16(4), "GIF", "image/gif", {{3, 4}}},
      {"BMP", Bmp(24, 200), "BMP", "image/bmp", {{24, 200}}},
      {"BMP stored top-down", Bmp(24, -200), "BMP", "image/bmp", {{24, 200}}},
      {"BMP with the oldest header",
       "BM" + std::string(12, '\0') + Le32(12) + Le16(7) + Le16(9),
       "BMP",
       "image/bmp",
       {{7, 9}}},
      {"JPEG: the frame header after other segments and fill bytes",
       Jpeg(640, 480),
       "JPEG",
       "image/jpeg",
       {{640, 480}}},
      {"WebP, lossy",
       Webp("VP8 ", "\0\0\0\x9D\x01\x2A"s + Le16(300 | 0x4000) + Le16(200)),
       "WebP",
       "image/webp",
       {{300, 200}}},
      {"WebP, lossless", Webp("VP8L", "\x2F" + Le32((199u << 14) | 299u)), "WebP", "image/webp", {{300, 200}}},
      {"WebP, extended",
       Webp("VP8X", std::string(4, '\0') + Le24(299) + Le24(199)),
       "WebP",
       "image/webp",
       {{300, 200}}},
      // Known formats whose header gives no size.
      {"PNG cut short", Png(1024, 768).substr(0, 20), "PNG", "image/png", std::nullopt},
      {"PNG of no width", Png(0, 768), "PNG", "image/png", std::nullopt},
      {"PNG wider than its format allows", Png(0x80000000u, 768), "PNG", "image/png", std::nullopt},
      {"GIF cut short", "GIF89a\x18", "GIF", "image/gif", std::nullopt},
      {"BMP of negative width", Bmp(-24, 200), "BMP", "image/bmp", std::nullopt},
      {"JPEG whose image data comes before any frame header", "\xFF\xD8\xFF\xDA"s + Be16(8) + std::string(20, 'x'),
       "JPEG", "image/jpeg", std::nullopt},
      {"JPEG cut inside its frame header", Jpeg(640, 480).substr(0, 34), "JPEG", "image/jpeg", std::nullopt},
      {"JPEG with a segment length below 2", "\xFF\xD8\xFF\xE0\0\x01"s + std::string(20, '\0'), "JPEG", "image/jpeg",
       std::nullopt},
      {"WebP of an unknown chunk", Webp("VP9 ", std::string(20, '\0')), "WebP", "image/webp", std::nullopt},
      // Formats no browser shows, and no image at all.
      {"TGA", kTga, "", "", std::nullopt},
      {"DDS", "DDS " + Le32(124) + std::string(120, '\0'), "", "", std::nullopt},
      {"text", "not an image", "", "", std::nullopt},
      {"nothing", "", "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const meterctl::ImageHeader header = meterctl::ReadImageHeader(c.bytes);
    EXPECT_EQ(header.format, c.format) << c.name;
    EXPECT_EQ(header.mediaType, c.mediaType) << c.name;
    // ASSERT stops the test on a mismatch, so the dereferences below run only when a size was both
    // expected and read.
    ASSERT_EQ(header.size.has_value(), c.size.has_value()) << c.name;
    if (c.size) {
      EXPECT_EQ(header.size->width, c.size->first) << c.name;
      EXPECT_EQ(header.size->height, c.size->second) << c.name;
    }
  }
}

// Every cut of a whole image is caught, whatever byte it ends at; so is a
// damaged chunk or block.
TEST(ImageDamageTest, CutsAndDamage) {
  // Six whole images, which ImageDamage must pass, with and without extra bytes after their end;
  // top-down and bottom-up BMPs both appear.
  const std::string whole[] = {Png(16, 90), Bmp(3, 5),      Bmp(3, -5),
                               Gif(2, 2),   Jpeg(640, 480), Webp("VP8L", "\x2F" + Le32((199u << 14) | 299u))};
  for (const std::string& image : whole) {
    const std::string format(meterctl::ReadImageHeader(image).format);
    EXPECT_EQ(meterctl::ImageDamage(image), "") << format;
    EXPECT_EQ(meterctl::ImageDamage(image + "trailing bytes"), "") << format << ": bytes after the end are ignored";
    // Every shorter prefix is tried. Prefixes whose header no longer gives this format and a size
    // are ReadImageHeader's to reject. Each of the rest must get a damage report from ImageDamage,
    // whichever byte it ends at.
    for (std::size_t size = 0; size < image.size(); ++size) {
      const std::string cut = image.substr(0, size);
      if (meterctl::ReadImageHeader(cut).format != format || !meterctl::ReadImageHeader(cut).size) continue;
      EXPECT_NE(meterctl::ImageDamage(cut), "") << format << " cut to " << size << " bytes";
    }
  }
  struct Case {
    const char* name;
    std::string bytes;
    std::string damage;
  };
  std::string flipped = Png(16, 90);
  // Byte 62 - 20 = 42 lies inside IDAT's data (bytes 41 to 45), so that chunk alone fails its CRC
  // while the structure stays whole.
  flipped[flipped.size() - 20] ^= 1;  // inside IDAT
  // The offsets come from the Png and Bmp layouts. A 44-byte cut falls inside IDAT (bytes 33 to
  // 49). The first 33 bytes followed by an IEND leave no IDAT at all. Bmp(3, 5) cut to 60 keeps
  // only 6 of its 60 pixel bytes. The JPEG case drops just the 2-byte end marker.
  const Case cases[] = {
      {"PNG with a damaged chunk", flipped, "the chunk IDAT at byte 33 fails its CRC check (damaged)"},
      {"PNG cut inside IDAT", Png(16, 90).substr(0, 44),
       "the file ends after 44 bytes, inside the chunk IDAT that starts at byte 33 (cut short, such as by an "
       "interrupted download?)"},
      {"PNG without pixels", Png(16, 90).substr(0, 33) + PngChunk("IEND", ""), "it has no IDAT chunk: no pixels"},
      {"BMP short of pixels", Bmp(3, 5).substr(0, 60),
       "the file ends after 60 bytes, but its header promises 60 bytes of pixels from byte 54 (cut short, such as by "
       "an interrupted download?)"},
      {"GIF with an unknown block", Gif(2, 2).substr(0, 19) + "\x99", "byte 19 starts no GIF block (damaged)"},
      {"JPEG without its end", Jpeg(640, 480).substr(0, Jpeg(640, 480).size() - 2),
       "the file ends after " + std::to_string(Jpeg(640, 480).size() - 2) +
           " bytes, inside its image data, before the end-of-image marker (cut short, such as by an interrupted "
           "download?)"},
  };
  for (const Case& c : cases) EXPECT_EQ(meterctl::ImageDamage(c.bytes), c.damage) << c.name;
  // A format ImageDamage does not know yields no report rather than an error.
  EXPECT_EQ(meterctl::ImageDamage(kTga), "") << "a format it does not know is not its to judge";
}

// ---- The page template.

TEST(AssembleDialPageTest, ReplacesEachMarkerOnceInOnePass) {
  // A zero byte and bytes above 0x7F show that the core goes in as base64 and not as raw text:
  // these five bytes give AAH//oA=.
  const std::string core = "\0\x01\xFF\xFE\x80"s;
  // The assets in the order template, script, style, core, as DataOf passes the real ones. The
  // script's text holds markers of its own; they must survive, because text put in is not searched
  // again.
  const meterctl::DialAssets assets = {
      "<s>@DIAL_STYLE@</s><d>@DIAL_DATA@</d><c>@DIAL_CORE@</c><j>@DIAL_SCRIPT@</j>",
      "x = '@DIAL_DATA@ @DIAL_CORE@';",  // text put in is not searched again
      "b { }",
      core,
  };
  std::string error;
  // The data also carries a marker, which must come through unchanged.
  const std::optional<std::string> page = meterctl::AssembleDialPage(assets, "{\"a\":\"@DIAL_STYLE@\"}", error);
  ASSERT_TRUE(page) << error;
  EXPECT_EQ(*page, "<s>b { }</s><d>{\"a\":\"@DIAL_STYLE@\"}</d><c>AAH//oA=</c><j>x = '@DIAL_DATA@ @DIAL_CORE@';</j>");

  // Base64 of every length modulo three.
  for (const auto& [bytes, base64] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFB\xFF", "+/8="}}) {
    // Style, script and data are empty, so the page is '|' followed by the core's base64. The byte
    // strings cover padding of two, one and none, and both of the last two digits '+' and '/'.
    const auto out =
        meterctl::AssembleDialPage({"@DIAL_STYLE@@DIAL_SCRIPT@@DIAL_DATA@|@DIAL_CORE@", "", "", bytes}, "", error);
    ASSERT_TRUE(out) << error;
    EXPECT_EQ(*out, "|" + base64);
  }

  struct Bad {
    std::string page;
    std::string error;
  };
  // The faults the assembler reports: a marker absent, a marker twice, and two markers that share
  // characters. In @DIAL_STYLE@DIAL_SCRIPT@, the '@' closing the style marker also opens the
  // script one.
  const Bad bad[] = {
      {"@DIAL_STYLE@@DIAL_SCRIPT@@DIAL_DATA@", "the page template lacks @DIAL_CORE@"},
      {"@DIAL_STYLE@@DIAL_SCRIPT@@DIAL_DATA@@DIAL_CORE@@DIAL_DATA@",
       "the page template holds @DIAL_DATA@ more than once"},
      {"@DIAL_STYLE@DIAL_SCRIPT@ @DIAL_DATA@@DIAL_CORE@",
       "the page template's markers @DIAL_SCRIPT@ and another "
       "overlap"},
  };
  for (const Bad& b : bad) {
    // error is cleared each round, so what is compared is this call's message alone.
    error.clear();
    EXPECT_FALSE(meterctl::AssembleDialPage({b.page, "s", "c", "w"}, "{}", error)) << b.page;
    EXPECT_EQ(error, b.error);
  }
}

// ---- A strict JSON reader, to see the page's data as the page's script will.

struct Json {
  // kind says which fields hold the value. An object keeps its names and values in two parallel
  // vectors, in the order read, so tests can compare the order of members as well as their values.
  enum class Kind { kNull, kTruth, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool truth = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;         // an array's, or an object's values
  std::vector<std::string> names;  // an object's names, one per value

  // Finds the first member of that name. A missing one adds a test failure and returns the shared
  // null value, so a chain of lookups goes on without crashing and each later lookup fails too.
  const Json& operator[](std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return items[i];
    }
    ADD_FAILURE() << "no member " << name;
    return Missing();
  }
  const Json& operator[](std::size_t index) const {
    if (index < items.size()) return items[index];
    ADD_FAILURE() << "no item " << index;
    return Missing();
  }
  bool null() const { return kind == Kind::kNull; }
  // A function-local static, made once and returned by every failed lookup; callers only read it
  // through a const reference.
  static const Json& Missing() {
    static const Json missing;
    return missing;
  }
};

// Whether text is well-formed UTF-8 (shortest forms, no surrogates).
bool IsUtf8(std::string_view text) {
  // Walks one encoded character at a time; any fault returns false at once.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four. A continuation byte or a lead of 0xF8 or above gives 0 and fails.
    const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    // Keeps the lead's payload bits: 0x7F >> length leaves 5, 4 or 3 bits for lengths 2, 3 and 4
    // (0x1F, 0x0F, 0x07).
    uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3Fu);
    }
    // Each length has a least code point, so overlong forms fail: C0 80 decodes to 0, below the
    // 0x80 a two-byte form needs. Code points above U+10FFFF and the surrogate range fail as well.
    const uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// A recursive-descent reader with one cursor at_ into the text. Each method consumes from at_ when
// what it expects is there and returns false at the first thing that does not fit. On failure, a
// partly filled Json is left behind, which Read throws away.
class JsonReader {
 public:
  // Nothing unless the whole text is one JSON value (RFC 8259) in UTF-8.
  static std::optional<Json> Read(std::string_view text) {
    // UTF-8 is checked once for the whole text, so String can copy other bytes through without
    // checking them.
    if (!IsUtf8(text)) return std::nullopt;
    JsonReader reader(text);
    Json value;
    if (!reader.Value(value)) return std::nullopt;
    // Blanks may follow the value; anything else after it makes the whole text fail.
    reader.Blank();
    if (reader.at_ != text.size()) return std::nullopt;
    return value;
  }

 private:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Only the four JSON blank characters are skipped, nothing else.
  void Blank() {
    while (at_ < text_.size() && std::string_view(" \t\n\r").find(text_[at_]) != std::string_view::npos) ++at_;
  }
  // Skips blanks first, so callers of Take need not.
  bool Take(char c) {
    Blank();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Matches at at_ exactly, skipping no blanks. substr clips at the text's end, so a short tail
  // simply fails to match.
  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // Dispatches on the next token, trying object, array, string, true or false, null, then number.
  // Duplicate object names are kept, and operator[] then finds the first.
  bool Value(Json& value) {
    Blank();
    if (Take('{')) {
      value.kind = Json::Kind::kObject;
      if (Take('}')) return true;
      // Blanks are skipped before the name because String, unlike Take, does not skip them.
      do {
        Blank();
        value.names.emplace_back();
        value.items.emplace_back();
        if (!String(value.names.back()) || !Take(':') || !Value(value.items.back())) return false;
      } while (Take(','));
      return Take('}');
    }
    if (Take('[')) {
      value.kind = Json::Kind::kArray;
      if (Take(']')) return true;
      do {
        value.items.emplace_back();
        if (!Value(value.items.back())) return false;
      } while (Take(','));
      return Take(']');
    }
    // A quote is checked without Take, which would consume it; String consumes the quote itself.
    if (at_ < text_.size() && text_[at_] == '"') {
      value.kind = Json::Kind::kString;
      return String(value.text);
    }
    if (Word("true") || Word("false")) {
      value.kind = Json::Kind::kTruth;
      // Word has already consumed the word, so its last two characters tell the two apart: only
      // "true" ends in "ue".
      value.truth = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
      return true;
    }
    // null leaves the kind at its default kNull.
    if (Word("null")) return true;
    return Number(value);
  }
  // True only when at least one digit was taken.
  bool Digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }
  // Checks JSON's number grammar before conversion, so from_chars sees only text JSON allows: an
  // optional '-', then 0 or digits, an optional fraction with digits, and an optional exponent.
  // '+5' and '.5' fail here. In '01', only the 0 is taken, and the '1' left over fails the caller.
  bool Number(Json& value) {
    const std::size_t start = at_;
    Word("-");
    // After a leading 0, no more integer digits are taken.
    if (Word("0")) {
    } else if (!Digits()) {
      return false;
    }
    if (Word(".") && !Digits()) return false;
    if (Word("e") || Word("E")) {
      // The exponent's sign is optional: '-' is tried only if '+' was not there.
      if (!Word("+")) Word("-");
      if (!Digits()) return false;
    }
    value.kind = Json::Kind::kNumber;
    // from_chars converts exactly the span checked above. A value out of double's range gives an
    // error code, and the read then fails.
    const auto [end, error] = std::from_chars(text_.data() + start, text_.data() + at_, value.number);
    return error == std::errc() && end == text_.data() + at_;
  }
  bool Hex4(uint32_t& unit) {
    if (at_ + 4 > text_.size()) return false;
    // Exactly four hex digits in either case; a non-digit among them stops from_chars early, and
    // the end check then fails.
    const auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, unit, 16);
    if (error != std::errc() || end != text_.data() + at_ + 4) return false;
    at_ += 4;
    return true;
  }
  // Encodes one code point as 1 to 4 bytes. For example, 0xE9 is below 0x800 and becomes C3 A9:
  // 0xC0 | 3, then 0x80 | 0x29.
  static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  // Appends the string's content to out. Raw bytes below 0x20 fail, as JSON requires. Other bytes,
  // already checked as UTF-8, pass through unchanged.
  bool String(std::string& out) {
    if (!Word("\"")) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ == text_.size()) return false;
      const char escape = text_[at_++];
      // Parallel strings: the escape letter at position k stands for the character at position k
      // of meant.
      const std::string_view simple = "\"\\/bfnrt";
      const std::string_view meant = "\"\\/\b\f\n\r\t";
      if (const std::size_t k = simple.find(escape); k != std::string_view::npos) {
        out += meant[k];
        continue;
      }
      uint32_t unit = 0;
      if (escape != 'u' || !Hex4(unit)) return false;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        uint32_t low = 0;
        if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        return false;
      }
      AppendUtf8(out, unit);
    }
    // The text ended before the closing quote.
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Text as unsigned bytes, for comparing binary contents such as images and tables.
std::vector<unsigned char> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Takes in 6 bits per digit and puts out a byte whenever 8 or more are held. For example, "Zg==":
// Z (25) and g (32) give 1632 over 12 bits, and the top 8 of those are 102, 'f'. Decoding stops at
// the first '='. Any character that is not a digit returns the text "(not base64)", which then
// fails the comparison it feeds.
std::string DecodeBase64(std::string_view text) {
  const std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::size_t digit = digits.find(c);
    if (digit == std::string_view::npos) return "(not base64)";
    bits = bits << 6 | static_cast<uint32_t>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>(bits >> count & 255);
    }
  }
  return bytes;
}

// ---- The command.

// ---- The page's data, made without files.

// The panel file's pitfalls the simulator reads its own way reach the page
// as the simulator reads them, each said at its line.
TEST(MakeDialPageTest, ThePanelAsTheSimulatorReadsIt) {
  // MakeDialPage is fed the panel's text and a findImage callback instead of a folder. The
  // callback records each name it is asked for and reports names absent from images as missing,
  // with an error text.
  meterctl::DialSources sources;
  sources.panelPath = "p.cfg";
  sources.panelText =
      "[This]\n"                          // 1
      "DaytimeImage = bg\n"               // 2
      "TransparentColor = 255, 0, 255\n"  // 3
      "[Needle1]\n"                       // 4
      "Subject = ats20\n"                 // 5
      "Location = 200, 200, 0\n"          // 6
      "DaytimeImage = needle\n"           // 7
      "Radius = 0\n"                      // 8
      "Initial Angle = -135deg\n"         // 9
      "InitialAngle = 10\n"               // 10
      "LastAngle = 135\n"                 // 11
      "Maximum = 1,000\n"                 // 12
      "Backstop = 1\n"                    // 13
      "TransparentColor = 255, 0, 255\n"  // 14
      "NaturalFreq = 8\n"                 // 15
      "DampingRatio = 0.6\n"              // 16
      "Layer = -3\n"                      // 17
      "[Needle2]\n"                       // 18
      "Subject = bc\n"                    // 19
      "DaytimeImage = gone\n"             // 20
      "[DigitalNumber]\n"                 // 21
      "Subject = ATS20\n"                 // 22
      "DaytimeImage = cut\n"              // 23
      "Interval = 8\n";                   // 24
  // OutputPanel 20 makes ats20 the plug-in's slot, so [Needle1] with Subject ats20 is the needle
  // shown.
  sources.settings.config.outputPanel = 20;
  sources.settings.config.inputData = meter::InputSetting("SPEED");
  // std::less<> lets find take the string_view name without building a string. cut is a PNG cut to
  // 40 bytes: its header still gives a size, but the file does not decode whole.
  std::map<std::string, std::string, std::less<>> images = {
      {"bg", Png(640, 480)}, {"needle", Bmp(4, 10)}, {"cut", Png(8, 8).substr(0, 40)}};
  std::vector<std::string> asked;
  sources.findImage = [&](std::string_view name, bool& missing,
                          std::string& error) -> std::optional<meterctl::ImageFile> {
    asked.emplace_back(name);
    const auto found = images.find(name);
    // A missing image is reported through missing, which MakeDialPage turns into a warning; the
    // returned nullopt alone does not say why.
    missing = found == images.end();
    if (missing) {
      error = "no " + std::string(name);
      return std::nullopt;
    }
    return meterctl::ImageFile{"images/" + std::string(name), found->second};
  };

  std::string error;
  // The cut image of a drawn gauge is an error naming its section's line and the file, not a
  // warning.
  EXPECT_FALSE(meterctl::MakeDialPage(sources, error)) << "the gauge's image is cut short";
  EXPECT_EQ(error,
            "dial: p.cfg:21: images/cut: the PNG image does not decode whole: the file ends after 40 bytes, before its "
            "IEND chunk (cut short, such as by an interrupted download?)");
  // Every image is looked up, in section order, before the failure, including the missing one,
  // which costs only a warning.
  EXPECT_EQ(asked, (std::vector<std::string>{"bg", "needle", "gone", "cut"}));

  // With the image whole, the same sources give a page.
  images["cut"] = Png(8, 8);
  const std::optional<meterctl::DialPage> page = meterctl::MakeDialPage(sources, error);
  ASSERT_TRUE(page) << error;
  // inputs lists the image files that were read; the missing image is not among them.
  EXPECT_EQ(page->inputs, (std::vector<std::string>{"images/bg", "images/needle", "images/cut"}));
  std::vector<std::string> warnings;
  for (const meterctl::DialWarning& warning : page->warnings) {
    warnings.push_back(warning.file + ":" + std::to_string(warning.line) + ": " + warning.text);
  }
  // Numbers followed by other text keep only the leading number, and '1,000' reads as 1. "Initial
  // Angle", blank and all, counts as a second InitialAngle, and the first one is kept. The needle
  // with no image is drawn as a line. Radius 0 and the other keys draw no warning.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "p.cfg:6: Location \"200, 200, 0\" reads as 200, 200: the simulator ignores what follows the second "
                "number",
                "p.cfg:9: Initial Angle \"-135deg\" reads as -135: the simulator ignores what follows the number",
                "p.cfg:10: InitialAngle is given again: the simulator keeps the value at line 9 and ignores this one",
                "p.cfg:12: Maximum \"1,000\" reads as 1: the simulator ignores what follows the number",
                "p.cfg:18: the needle's image: no gone; the cab shows nothing for it; the page draws a line "
                "instead"}));

  const std::optional<Json> json = JsonReader::Read(page->data);
  ASSERT_TRUE(json);
  const Json& needle = (*json)["needle"];
  EXPECT_EQ(needle["line"].number, 4);
  EXPECT_EQ(needle["location"][0].number, 200);
  EXPECT_EQ(needle["location"][1].number, 200);
  // origin[1] is 5, half the height of Bmp(4, 10), and maximum is 1, from "1,000".
  EXPECT_TRUE(needle["radius"].null()) << "Radius 0 scales nothing";
  EXPECT_EQ(needle["origin"][1].number, 5);
  EXPECT_EQ(needle["initialAngle"].number, -135);
  EXPECT_EQ(needle["maximum"].number, 1);
  EXPECT_TRUE(needle["backstop"].truth);
  EXPECT_EQ(needle["transparentColor"].text, "#FF00FF");
  EXPECT_EQ(needle["naturalFreq"].number, 8);
  EXPECT_EQ(needle["dampingRatio"].number, 0.6);
  EXPECT_EQ(needle["layer"].number, -3);
  EXPECT_EQ(needle["slot"].number, 20);
  EXPECT_TRUE(needle["digit"].null());
  EXPECT_EQ((*json)["background"]["transparentColor"].text, "#FF00FF");
  EXPECT_TRUE((*json)["background"]["nighttimeImage"].null());
  ASSERT_EQ((*json)["needles"].items.size(), 2u);
  EXPECT_TRUE((*json)["needles"][1]["image"].null());
  EXPECT_EQ((*json)["needles"][1]["subject"].text, "bc");
  // ats20 maps to slot 20, while the needle with Subject bc has no slot.
  EXPECT_TRUE((*json)["needles"][1]["slot"].null()) << "the simulator's own quantity";
  ASSERT_EQ((*json)["digitalNumbers"].items.size(), 1u);
  EXPECT_EQ((*json)["digitalNumbers"][0]["image"]["width"].number, 8);
  // The Subject's letter case does not matter: ATS20 still gives slot 20.
  EXPECT_EQ((*json)["digitalNumbers"][0]["slot"].number, 20) << "ATS20";
  ASSERT_EQ((*json)["warnings"].items.size(), warnings.size());
  EXPECT_EQ((*json)["warnings"][4].text,
            "p.cfg:18: the needle's image: no gone; the cab shows nothing for it; the page draws a line instead");
  // notPreviewed stays empty, because every element here could be drawn.
  EXPECT_TRUE((*json)["notPreviewed"].items.empty()) << "the gauge is previewed";
}

// A warning as standard error gives it, from the page's "FILE:LINE: TEXT".
std::string WarningLine(const std::string& pageText) {
  // Puts "warning: " after the first ": ". "p.cfg:10: Radius ..." becomes "p.cfg:10: warning:
  // Radius ...\n", and "p.cfg: 3 needles ..." becomes "p.cfg: warning: 3 needles ...\n".
  const std::size_t at = pageText.find(": ");
  return pageText.substr(0, at + 2) + "warning: " + pageText.substr(at + 2) + "\n";
}

class DialTest : public MeterctlFolderTest {
 protected:
  // The page's data, where the real template puts it: the page assembled
  // around a stand-in shows what comes before and after. Fails the test when
  // the page is not the template so filled in.
  std::optional<Json> DataOf(const std::string& page) {
    // The real assets are assembled around this marker. Any page's data then lies where the marker
    // lands, and everything before and after it must match the page byte for byte.
    static constexpr std::string_view kStandIn = "\x01stand-in\x01";
    std::string error;
    const std::optional<std::string> around = meterctl::AssembleDialPage(
        {meterctl::kDialPage, meterctl::kDialScript, meterctl::kDialStyle, meterctl::kDialCore}, kStandIn, error);
    if (!around) {
      ADD_FAILURE() << error;
      return std::nullopt;
    }
    const std::size_t at = around->find(kStandIn);
    // The length of the template's text after the data. An assembled text of 1000 bytes with the
    // 10-byte marker at 600 leaves 390.
    const std::size_t after = around->size() - at - kStandIn.size();
    // The length check comes first, so both comparisons stay inside page.
    if (page.size() < at + after || page.compare(0, at, *around, 0, at) != 0 ||
        page.compare(page.size() - after, after, *around, at + kStandIn.size(), after) != 0) {
      ADD_FAILURE() << "the page is not the template with its markers replaced";
      return std::nullopt;
    }
    const std::string data = page.substr(at, page.size() - at - after);
    // The escaping test below puts </script> into the text, so this check would catch a '<' that
    // was not escaped.
    EXPECT_EQ(data.find('<'), std::string::npos) << "a '<' in the data could end its script element";
    std::optional<Json> json = JsonReader::Read(data);
    if (!json) ADD_FAILURE() << "the data is not JSON: " << data.substr(0, 2000);
    return json;
  }

  // Runs dial with the args, the page written to standard output, and
  // returns its data (a null value when it failed).
  Json DialData(std::vector<std::string> args, MeterctlResult* result = nullptr) {
    // "-o -" sends the page to standard output, where DataOf can read it.
    args.insert(args.begin(), "dial");
    args.insert(args.end(), {"-o", "-"});
    const MeterctlResult run = Run(args);
    // The run is handed back for tests that check standard error or the summary line.
    if (result != nullptr) *result = run;
    if (run.status != 0) {
      ADD_FAILURE() << run.err;
      // On failure, an empty Json is returned: its kind is kNull, so every lookup in it adds a
      // failure of its own.
      return {};
    }
    return DataOf(run.out).value_or(Json{});
  }

  // A background the needle sections below can go with.
  std::string Background() {
    folder_.Write("bg.png", Png(640, 480));
    return "[This]\nDaytimeImage = bg.png\n";
  }
};

TEST_F(DialTest, PageHoldsEverythingThePageNeeds) {
  std::filesystem::create_directory(folder_.path() / "images");
  folder_.Write("images/panel.png", Png(1024, 768));
  folder_.Write("images/needle.bmp", Bmp(24, 200));
  folder_.Write("panel2.cfg",
                "\xEF\xBB\xBF; a panel for the tests\r\n"    // 1
                "[This]\r\n"                                 // 2
                "DaytimeImage = Images\\Panel.PNG\r\n"       // 3
                "Resolution = 1024\r\n"                      // 4
                "\r\n"                                       // 5
                "[Needle]\r\n"                               // 6
                "Subject = ats5\r\n"                         // 7
                "Location = 100, 100\r\n"                    // 8
                "DaytimeImage = images\\needle.bmp\r\n"      // 9
                "\r\n"                                       // 10
                "[Needle]\r\n"                               // 11
                "Subject = ATS20\r\n"                        // 12
                "Location = 512, 400.5\r\n"                  // 13
                "DaytimeImage = images\\needle.bmp\r\n"      // 14
                "TransparentColor = #00ff00\r\n"             // 15
                "Radius = 170\r\n"                           // 16
                "Color = #ff8000\r\n"                        // 17
                "InitialAngle = -135\r\n"                    // 18
                "LastAngle = 135\r\n"                        // 19
                "Minimum = 0\r\n"                            // 20
                "Maximum = 160\r\n"                          // 21
                "Backstop = true\r\n"                        // 22
                "Layer = 2\r\n"                              // 23
                "[DigitalGauge]\r\n"                         // 24
                "Subject = ats20\r\n"                        // 25
                "Radius = 30\r\n"                            // 26
                "[LinearGauge]\r\n"                          // 27
                "Subject = ats5\r\n"                         // 28
                "Maximum = 100\r\n"                          // 29
                "[DigitalNumber2]\r\n"                       // 30
                "Subject = ats20d1\r\n"                      // 31
                "Location = 10, 20\r\n"                      // 32
                "DaytimeImage = images\\needle\r\n"          // 33: found with .bmp
                "Interval = 20\r\n"                          // 34
                "[This]\r\n"                                 // 35: adds to the background
                "TransparentColor = 255, 0, 255\r\n"         // 36
                "NighttimeImage = images\\needle.bmp\r\n");  // 37
  folder_.Write("m.ini", "[DATA]\r\ndevelop=1\r\nOutputPanel=20\r\nInputData=SPEED\r\n");
  // The points are out of key order and follow a comment line; the page lists them ascending,
  // while tableBytes keeps the file as read.
  folder_.Write("t.csv", "# speed,value\n0,0\n160,250\n40,92\n");

  const MeterctlResult result =
      Run({"dial", "panel2.cfg", "--table", "t.csv", "--settings", "m.ini", "-o", "dial.html"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The summary line names the chosen needle's line and Subject, the background and the number of
  // points.
  EXPECT_EQ(result.out,
            "wrote dial.html: the needle at panel2.cfg:11 (Subject ATS20) on images/panel.png, 3 point(s) from "
            "t.csv\n");
  EXPECT_EQ(result.err, "") << "the page shows every element";

  const std::optional<Json> data = DataOf(folder_.Read("dial.html"));
  ASSERT_TRUE(data);
  const Json& json = *data;
  // The data's members come in a fixed order; comparing the names checks the whole set and its
  // order at once.
  EXPECT_EQ(json.names, (std::vector<std::string>{"tool", "panelFile", "tablePath", "settingsPath", "outputPanel",
                                                  "developMode", "input", "points", "tableBytes", "background",
                                                  "otherMeters", "needle", "needles", "digitalNumbers",
                                                  "digitalGauges", "linearGauges", "notPreviewed", "warnings"}));
  EXPECT_EQ(json["tool"].text, "meterctl " METER_VERSION_TEXT);
  EXPECT_EQ(json["panelFile"].text, "panel2.cfg");
  EXPECT_EQ(json["tablePath"].text, "t.csv");
  EXPECT_EQ(json["settingsPath"].text, "m.ini");
  EXPECT_EQ(json["outputPanel"].number, 20);
  EXPECT_EQ(json["developMode"].number, 1);
  EXPECT_EQ(json["input"]["text"].text, "SPEED");
  EXPECT_EQ(json["input"]["keyword"].text, "SPEED");
  // The meaning text must be that of kInputKeywords[0], which the test takes to be SPEED's entry.
  EXPECT_EQ(json["input"]["meaning"].text, kInputKeywords[0].meaning);
  EXPECT_EQ(json["input"]["unit"].text, "km/h");
  EXPECT_TRUE(json["input"]["entry"].null());

  std::vector<std::pair<double, double>> points;
  for (const Json& point : json["points"].items) points.emplace_back(point[0].number, point[1].number);
  EXPECT_EQ(points, (std::vector<std::pair<double, double>>{{0, 0}, {40, 92}, {160, 250}})) << "ascending keys";
  // The table's bytes as read, which Save compares the file with.
  EXPECT_EQ(Bytes(DecodeBase64(json["tableBytes"].text)), Bytes("# speed,value\n0,0\n160,250\n40,92\n"));

  const Json& backgroundJson = json["background"];
  EXPECT_EQ(backgroundJson.names,
            (std::vector<std::string>{"src", "width", "height", "nighttimeImage", "transparentColor"}));
  // The NighttimeImage and TransparentColor of the second [This] section reach the background; the
  // night image is the 24-pixel-wide BMP.
  EXPECT_EQ(backgroundJson["nighttimeImage"]["width"].number, 24);
  EXPECT_EQ(backgroundJson["transparentColor"].text, "#FF00FF");
  EXPECT_TRUE(json["otherMeters"].items.empty()) << "a panel file alone has one meter";
  const std::string pngPrefix = "data:image/png;base64,";
  ASSERT_EQ(backgroundJson["src"].text.substr(0, pngPrefix.size()), pngPrefix);
  // src is a data URL whose base64 decodes to the very bytes of the file on disk.
  EXPECT_EQ(Bytes(DecodeBase64(backgroundJson["src"].text.substr(pngPrefix.size()))), Bytes(Png(1024, 768)));
  EXPECT_EQ(backgroundJson["width"].number, 1024);
  EXPECT_EQ(backgroundJson["height"].number, 768);

  const Json& needle = json["needle"];
  EXPECT_EQ(needle.names,
            (std::vector<std::string>{"line", "subject", "slot", "digit", "layer", "function", "location", "image",
                                      "nighttimeImage", "transparentColor", "origin", "radius", "color",
                                      "initialAngle", "lastAngle", "minimum", "maximum", "backstop", "naturalFreq",
                                      "dampingRatio"}));
  EXPECT_TRUE(needle["nighttimeImage"].null());
  EXPECT_TRUE(needle["naturalFreq"].null());
  EXPECT_TRUE(needle["dampingRatio"].null());
  EXPECT_EQ(needle["layer"].number, 2);
  EXPECT_EQ(needle["line"].number, 11);
  EXPECT_EQ(needle["subject"].text, "ATS20");
  EXPECT_EQ(needle["location"][0].number, 512);
  EXPECT_EQ(needle["location"][1].number, 400.5);
  const std::string bmpPrefix = "data:image/bmp;base64,";
  ASSERT_EQ(needle["image"]["src"].text.substr(0, bmpPrefix.size()), bmpPrefix);
  EXPECT_EQ(Bytes(DecodeBase64(needle["image"]["src"].text.substr(bmpPrefix.size()))), Bytes(Bmp(24, 200)));
  EXPECT_EQ(needle["image"]["width"].number, 24);
  EXPECT_EQ(needle["image"]["height"].number, 200);
  EXPECT_EQ(needle["transparentColor"].text, "#00FF00");
  // With no origin given, the origin is half the image: 24 / 2 = 12 across and 200 / 2 = 100 down.
  EXPECT_EQ(needle["origin"][0].number, 12) << "half the image's width";
  EXPECT_EQ(needle["origin"][1].number, 100) << "half the image's height";
  EXPECT_EQ(needle["radius"].number, 170);
  EXPECT_EQ(needle["color"].text, "#FF8000");
  EXPECT_EQ(needle["initialAngle"].number, -135);
  EXPECT_EQ(needle["lastAngle"].number, 135);
  EXPECT_EQ(needle["minimum"].number, 0);
  EXPECT_EQ(needle["maximum"].number, 160);
  EXPECT_TRUE(needle["backstop"].truth);
  EXPECT_EQ(needle["backstop"].kind, Json::Kind::kTruth);

  // needles lists every needle in full, each marked as chosen or not and as previewable or not.
  ASSERT_EQ(json["needles"].items.size(), 2u);
  EXPECT_EQ(json["needles"][0]["line"].number, 6);
  EXPECT_EQ(json["needles"][0]["subject"].text, "ats5");
  EXPECT_FALSE(json["needles"][0]["chosen"].truth);
  EXPECT_TRUE(json["needles"][0]["previewable"].truth);
  EXPECT_EQ(json["needles"][0]["location"][0].number, 100) << "every needle, whole";
  EXPECT_EQ(json["needles"][0]["image"]["height"].number, 200);
  EXPECT_EQ(json["needles"][1]["line"].number, 11);
  EXPECT_TRUE(json["needles"][1]["chosen"].truth);
  EXPECT_EQ(json["needles"][1]["radius"].number, 170);

  ASSERT_EQ(json["digitalNumbers"].items.size(), 1u);
  const Json& number = json["digitalNumbers"][0];
  EXPECT_EQ(number.names, (std::vector<std::string>{"line", "subject", "slot", "digit", "layer", "function", "location",
                                                    "image", "nighttimeImage", "transparentColor", "interval"}));
  // ats20d1 gives slot 20 and digit 1. The image named without an extension was found as
  // needle.bmp, and the transparent colour with none given comes out as #0000FF.
  EXPECT_EQ(number["line"].number, 30);
  EXPECT_EQ(number["slot"].number, 20);
  EXPECT_EQ(number["digit"].number, 1);
  EXPECT_EQ(number["location"][1].number, 20);
  EXPECT_EQ(number["image"]["height"].number, 200);
  EXPECT_EQ(number["interval"].number, 20);
  EXPECT_EQ(number["transparentColor"].text, "#0000FF");
  ASSERT_EQ(json["digitalGauges"].items.size(), 1u);
  const Json& sector = json["digitalGauges"][0];
  EXPECT_EQ(sector.names, (std::vector<std::string>{"line", "subject", "slot", "digit", "layer", "function", "location",
                                                    "radius", "color", "initialAngle", "lastAngle", "minimum",
                                                    "maximum", "step"}));
  // Radius 30 is taken, the colour defaults to white, and with no Location given the location is
  // null.
  EXPECT_EQ(sector["radius"].number, 30);
  EXPECT_EQ(sector["color"].text, "#FFFFFF");
  EXPECT_TRUE(sector["location"].null());
  ASSERT_EQ(json["linearGauges"].items.size(), 1u);
  const Json& window = json["linearGauges"][0];
  EXPECT_EQ(window.names, (std::vector<std::string>{"line", "subject", "slot", "digit", "layer", "function", "location",
                                                    "image", "nighttimeImage", "transparentColor", "minimum",
                                                    "maximum", "direction", "width"}));
  // ats5 gives slot 5; the gauge names no image, and its direction defaults to the right with
  // width 0.
  EXPECT_EQ(window["slot"].number, 5);
  EXPECT_TRUE(window["image"].null());
  EXPECT_EQ(window["maximum"].number, 100);
  EXPECT_EQ(window["direction"][0].number, 1) << "to the right unless said otherwise";
  EXPECT_EQ(window["width"].number, 0);

  EXPECT_TRUE(json["notPreviewed"].items.empty()) << "elements without a Function are drawn";
  EXPECT_TRUE(json["warnings"].items.empty());

  // Reading an image leaves its file as it was.
  EXPECT_EQ(folder_.Read("images/needle.bmp"), Bmp(24, 200)) << "inputs are left alone";
}

// Without a table and settings: no points, the defaults (and ./ATS.INI, as
// the plug-in reads it); the input as InputData names it.
TEST_F(DialTest, InputPointsAndSettingsPaths) {
  // No --table or --settings is given, so the settings come from ./ATS.INI, rewritten for each
  // case with its InputData.
  folder_.Write("p.cfg", Background() + "[Needle]\nSubject = ats3\nDaytimeImage = bg.png\n");
  struct Case {
    std::string inputData;
    std::string keyword;  // empty: null
    std::string unit;
    std::optional<double> entry;
  };
  // PANEL7 and SOUND255 give their keyword and the entry number that follows it. BC gives a
  // keyword with unit kPa and no entry. XYZ gives no keyword at all, but still has a meaning text.
  const Case cases[] = {
      {"PANEL7", "PANEL", "", 7},
      {"SOUND255", "SOUND", "", 255},
      {"BC", "BC", "kPa", std::nullopt},
      {"XYZ", "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    folder_.Write("ATS.INI", "[DATA]\r\nOutputPanel=3\r\nInputData=" + c.inputData + "\r\n");
    const Json json = DialData({"p.cfg"});
    EXPECT_TRUE(json["tablePath"].null());
    EXPECT_TRUE(json["tableBytes"].null()) << "no table read";
    EXPECT_TRUE(json["settingsPath"].null());
    EXPECT_EQ(json["outputPanel"].number, 3) << "from ./ATS.INI";
    EXPECT_EQ(json["points"].kind, Json::Kind::kArray);
    EXPECT_TRUE(json["points"].items.empty());
    const Json& input = json["input"];
    EXPECT_EQ(input["text"].text, c.inputData);
    // A null keyword has empty text, so the text comparison on the next line holds for XYZ too.
    EXPECT_EQ(input["keyword"].null(), c.keyword.empty()) << c.inputData;
    EXPECT_EQ(input["keyword"].text, c.keyword);
    EXPECT_EQ(input["unit"].text, c.unit);
    EXPECT_FALSE(input["meaning"].text.empty());
    EXPECT_EQ(input["entry"].null(), !c.entry);
    if (c.entry) {
      EXPECT_EQ(input["entry"].number, *c.entry);
    }
  }
}

TEST_F(DialTest, TheNeedleChosen) {
  const std::string place = "Location = 1, 2\nDaytimeImage = bg.png\n";
  folder_.Write("p.cfg", Background() + "[Needle]\nSubject = ats5\n" + place +                       // line 3
                             "[Needle]\nSubject = ats20\nFunction = ats20 2 *\nLocation = 1, 2\n" +  // line 7
                             "[Needle]\nSubject = Ats20\n" + place +                                 // line 11
                             "[Needle]\nSubject = ats20\n" + place +                                 // line 15
                             "[Needle]\nSubject = kmph\n" + place);                                  // line 19
  folder_.Write("s20.ini", "[DATA]\r\nOutputPanel=20\r\n");
  folder_.Write("s5.ini", "[DATA]\r\nOutputPanel=5\r\n");
  folder_.Write("none.ini", "[DATA]\r\nOutputPanel=-1\r\n");
  struct Case {
    std::vector<std::string> args;
    double line;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {{"--settings", "s5.ini"}, 3, {}},
      // Several: the first that follows its subject rather than a Function.
      {{"--settings", "s20.ini"},
       11,
       {"p.cfg: 3 needles have the Subject ats20 (lines 7, 11, 15); the page shows the one at line 11"}},
      {{"--settings", "s20.ini", "--needle", "KMPH"},
       19,
       {"p.cfg:19: the needle's Subject is kmph, not the plug-in's slot ats20 (OutputPanel 20): the page shows it "
        "as if the plug-in fed it"}},
      {{"--settings", "s5.ini", "--needle", "ats5"}, 3, {}},
      {{"--settings", "none.ini", "--needle", "ats5"},
       3,
       {"none.ini:2: OutputPanel -1 is outside 0-255: the plug-in writes no panel slot",
        "p.cfg:3: the needle's Subject is ats5, and OutputPanel -1 names no slot: the page shows the needle as if "
        "the plug-in fed it"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"p.cfg"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    MeterctlResult result;
    const Json json = DialData(args, &result);
    // c.args[1] is the settings file, which names the case in failure messages.
    EXPECT_EQ(json["needle"]["line"].number, c.line) << c.args[1];
    std::vector<std::string> warnings;
    for (const Json& warning : json["warnings"].items) warnings.push_back(warning.text);
    EXPECT_EQ(warnings, c.warnings) << c.args[1];
    std::string err;
    // Every page warning appears on standard error in the WarningLine form, in the same order, and
    // nothing else does.
    for (const std::string& warning : c.warnings) err += WarningLine(warning);
    EXPECT_EQ(result.err, err);
    double chosen = 0;
    for (const Json& listed : json["needles"].items) {
      if (listed["chosen"].truth) chosen = listed["line"].number;
      EXPECT_EQ(listed["previewable"].truth, listed["line"].number != 7);
    }
    EXPECT_EQ(chosen, c.line);
  }
}

TEST_F(DialTest, NoNeedleToShow) {
  folder_.Write("p.cfg", Background() + "[Needle]\nSubject = ats5\n[Needle]\nLocation = 1, 2\n");
  folder_.Write("bare.cfg", Background());
  folder_.Write("s20.ini", "[DATA]\r\nOutputPanel=20\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  // With no settings given and no ATS.INI written in this test, OutputPanel is -1. Then no needle
  // follows the plug-in unless --needle names one. The needle errors list every needle with its
  // line and Subject.
  const Case cases[] = {
      {{"p.cfg", "--settings", "s20.ini"},
       "meterctl: error: dial: no [Needle] of p.cfg has the Subject ats20 (OutputPanel 20); its needles:\n"
       "  p.cfg:3: Subject \"ats5\"\n"
       "  p.cfg:5: no Subject\n"
       "choose one with --needle SUBJECT\n"},
      {{"p.cfg", "--needle", "ats7"},
       "meterctl: error: dial: no [Needle] of p.cfg has the Subject ats7; its needles:\n"
       "  p.cfg:3: Subject \"ats5\"\n"
       "  p.cfg:5: no Subject\n"
       "choose one with --needle SUBJECT\n"},
      {{"p.cfg"},
       "meterctl: error: dial: OutputPanel -1 names no panel slot (0-255), so no needle follows the plug-in; give "
       "the settings with --settings METER.ini or choose the needle with --needle SUBJECT\n"},
      {{"bare.cfg", "--needle", "ats5"}, "meterctl: error: dial: bare.cfg has no [Needle]\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dial"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", "dial.html"});
    const MeterctlResult result = Run(args);
    // Each refusal exits with status 2, writes nothing to standard output and leaves no page
    // behind.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, c.error);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(folder_.Exists("dial.html"));
  }
}

// Names as the simulator on Windows finds them: relative to the panel
// file's folder, '\' between folders, any letter case, in UTF-8 or in code
// page 932; a panel file with a UTF-8 byte-order mark in UTF-8 only, as the
// train folder reader finds them.
TEST_F(DialTest, ImageNamesFoundAsOnWindows) {
  struct Case {
    const char* name;
    std::string file;     // where the image is, below the panel file's folder
    std::string inPanel;  // how the panel file names it
    std::string start = "";  // before the panel file's text
    bool found = true;
  };
  folder_.Write("m.ini", "[DATA]\r\nOutputPanel=1\r\n");
  // The image's place on disk and the name the panel file gives for it differ in separators, '.'
  // and '..', letter case or encoding. The case "whose second byte is that of '\'" shows that a
  // two-byte character's trail byte is not taken as a folder separator. After a byte-order mark,
  // only UTF-8 names are found.
  const Case cases[] = {
      {"folders and letter case", "parts/needle.png", "Parts\\NEEDLE.png"},
      {"'/' separates too", "parts/needle.png", "parts/needle.png"},
      {"'.' and '..'", "parts/needle.png", ".\\parts\\..\\parts\\needle.png"},
      {"UTF-8", "\xE9\x87\x9D.png", "\xE9\x87\x9D.png"},
      {"code page 932", "\xE9\x87\x9D.png", "\x90\x6A.png"},
      {"code page 932 whose second byte is that of '\\'", "\xE8\xA1\xA8/n.png", "\x95\x5C\\n.png"},
      {"code page 932 and another letter case", "\xEF\xBC\xA1.png", "\x82\x60.PNG"},
      {"UTF-8 after a byte-order mark", "\xE9\x87\x9D.png", "\xE9\x87\x9D.png", "\xEF\xBB\xBF"},
      {"no code page 932 after a byte-order mark", "\xE9\x87\x9D.png", "\x90\x6A.png", "\xEF\xBB\xBF", false},
  };
  for (const Case& c : cases) {
    // The panel folder is rebuilt for each case, so an image left from an earlier case cannot be
    // found by mistake.
    std::filesystem::remove_all(folder_.path() / "panel");
    std::filesystem::create_directories((folder_.path() / "panel" / c.file).parent_path());
    folder_.Write("panel/" + c.file, Png(16, 90));
    folder_.Write("panel/bg.png", Png(640, 480));
    folder_.Write("panel/p.cfg",
                  c.start + "[This]\nDaytimeImage = BG.png\n[Needle]\nSubject = ats1\nLocation = 1, 2\n"
                            "DaytimeImage = " + c.inPanel + "\n");
    MeterctlResult result;
    // m.ini lies outside the panel folder and is named relative to where meterctl runs, while
    // images are found relative to the panel file.
    const Json json = DialData({"panel/p.cfg", "--settings", "m.ini"}, &result);
    EXPECT_EQ(json["background"]["width"].number, 640) << c.name;
    // An image that is not found is a warning containing "cannot find", and the needle has no
    // image.
    if (!c.found) {
      EXPECT_EQ(json["needle"]["image"].kind, Json::Kind::kNull) << c.name;
      EXPECT_NE(result.err.find("cannot find"), std::string::npos) << c.name << ": " << result.err;
      continue;
    }
    EXPECT_EQ(json["needle"]["image"].kind, Json::Kind::kObject) << c.name << ": " << result.err;
    EXPECT_EQ(json["needle"]["image"]["height"].number, 90) << c.name;
    EXPECT_EQ(result.err, "") << c.name;
  }
}

// A needle image the page cannot have is drawn as a line, with a warning; a
// background it cannot have leaves nothing to show; an image that does not
// decode whole (a download cut short) is an error naming the file.
TEST_F(DialTest, ImagesThatCannotBeShown) {
  folder_.Write("bg.png", Png(640, 480));
  folder_.Write("needle.tga", kTga);
  // cut.png ends inside IHDR, before the height, so its header gives no size. short.png ends
  // inside IDAT at 44 bytes, so it has a size but does not decode whole.
  folder_.Write("cut.png", Png(16, 90).substr(0, 20));
  folder_.Write("short.png", Png(640, 480).substr(0, 44));
  // A folder named like an image, which is found but cannot be read as a file.
  std::filesystem::create_directory(folder_.path() / "folder.png");
  folder_.Write("ATS.INI", "[DATA]\r\nOutputPanel=1\r\n");
  struct Case {
    std::string needleKeys;
    std::string warning;
  };
  // A needle image that cannot be shown costs only a warning and a line. Warnings are compared by
  // their start, because the text after "cannot read folder.png: " comes from the system.
  const Case cases[] = {
      {"DaytimeImage = missing.png\n",
       "p.cfg:3: the needle's image: cannot find \"missing.png\" in the folder of p.cfg (in any letter case); the cab "
       "shows nothing for it; the page draws a line instead"},
      {"DaytimeImage = needle.tga\n",
       "p.cfg:3: the needle's image: needle.tga is not in an image format the browsers show (PNG, JPEG, GIF, BMP or "
       "WebP); the cab shows nothing for it; the page draws a line instead"},
      {"DaytimeImage = folder.png\n", "p.cfg:3: the needle's image: cannot read folder.png: "},
      {"NighttimeImage = bg.png\n",
       "p.cfg:3: the needle names no DaytimeImage: the cab shows nothing for it; the page draws a line "
       "instead"},
  };
  for (const Case& c : cases) {
    folder_.Write("p.cfg", "[This]\nDaytimeImage = bg.png\n[Needle]\nSubject = ats1\nLocation = 1, 2\n" + c.needleKeys);
    MeterctlResult result;
    const Json json = DialData({"p.cfg"}, &result);
    EXPECT_TRUE(json["needle"]["image"].null()) << c.needleKeys;
    // With no image, the origin is 0, 0.
    EXPECT_EQ(json["needle"]["origin"][0].number, 0) << c.needleKeys;
    ASSERT_EQ(json["warnings"].items.size(), 1u) << c.needleKeys;
    EXPECT_EQ(json["warnings"][0].text.substr(0, c.warning.size()), c.warning);
    // WarningLine inserts "warning: ", 9 characters, so the start compared on standard error is 9
    // characters longer.
    EXPECT_EQ(result.err.substr(0, c.warning.size() + 9), WarningLine(c.warning).substr(0, c.warning.size() + 9));
  }

  struct Bad {
    std::string background;
    std::string error;
  };
  // Background faults are errors: no [This], no DaytimeImage, an image not found, not shown by
  // browsers, giving no size, or a night image that does not decode whole.
  const Bad bad[] = {
      {"", "meterctl: error: dial: p.cfg has no [This] section naming the background\n"},
      {"[This]\nResolution = 640\n", "meterctl: error: dial: the [This] section at p.cfg:1 names no DaytimeImage\n"},
      {"[This]\nDaytimeImage = nothing.png\n",
       "meterctl: error: dial: the background image of p.cfg:1: cannot find \"nothing.png\" in the folder of p.cfg "
       "(in any letter case)\n"},
      {"[This]\nDaytimeImage = needle.tga\n",
       "meterctl: error: dial: the background image of p.cfg:1: needle.tga is not in an image format the browsers "
       "show (PNG, JPEG, GIF, BMP or WebP)\n"},
      {"[This]\nDaytimeImage = cut.png\n",
       "meterctl: error: dial: the background image of p.cfg:1: cut.png: its PNG header gives no size (a damaged or "
       "cut file?)\n"},
      {"[This]\nDaytimeImage = bg.png\nNighttimeImage = short.png\n",
       "meterctl: error: dial: p.cfg:1: short.png: the PNG image does not decode whole: the file ends after 44 bytes, "
       "inside the chunk IDAT that starts at byte 33 (cut short, such as by an interrupted download?)\n"},
  };
  // Each background fault exits with status 2 and writes no page.
  for (const Bad& b : bad) {
    folder_.Write("p.cfg", b.background + "[Needle]\nSubject = ats1\nDaytimeImage = bg.png\n");
    const MeterctlResult result = Run({"dial", "p.cfg", "-o", "dial.html"});
    EXPECT_EQ(result.status, 2) << b.background;
    EXPECT_EQ(result.err, b.error);
    EXPECT_FALSE(folder_.Exists("dial.html"));
  }
  // A needle image that is damaged, the night image included, is an error, unlike one that is
  // missing or in a format the browsers do not show.
  const Bad broken[] = {
      {"DaytimeImage = cut.png\n",
       "meterctl: error: dial: p.cfg:3: cut.png: its PNG header gives no size (a damaged or cut file?)\n"},
      {"DaytimeImage = short.png\n",
       "meterctl: error: dial: p.cfg:3: short.png: the PNG image does not decode whole: the file ends after 44 bytes, "
       "inside the chunk IDAT that starts at byte 33 (cut short, such as by an interrupted download?)\n"},
      {"DaytimeImage = bg.png\nNighttimeImage = short.png\n",
       "meterctl: error: dial: p.cfg:3: short.png: the PNG image does not decode whole: the file ends after 44 bytes, "
       "inside the chunk IDAT that starts at byte 33 (cut short, such as by an interrupted download?)\n"},
  };
  for (const Bad& b : broken) {
    folder_.Write("p.cfg", "[This]\nDaytimeImage = bg.png\n[Needle]\nSubject = ats1\n" + b.background);
    const MeterctlResult result = Run({"dial", "p.cfg", "-o", "dial.html"});
    EXPECT_EQ(result.status, 2) << b.background;
    EXPECT_EQ(result.err, b.error);
    EXPECT_FALSE(folder_.Exists("dial.html"));
  }
}

TEST_F(DialTest, WhatThePageCannotFollowIsSaid) {
  // Left = wide in [This] draws no warning; the other pitfalls are one each: a Function, no
  // Location, equal Minimum and Maximum, "12 px", and a gauge with neither bound.
  folder_.Write("p.cfg", "[This]\nDaytimeImage = bg.png\nLeft = wide\n" +  // lines 1-3: Left set aside
                             "[Needle]\n"s                                 // 4
                             "Subject = ats1\n"                            // 5
                             "DaytimeImage = bg.png\n"                     // 6
                             "Function = ats1 2 *\n"                       // 7
                             "Minimum = 50\n"                              // 8
                             "Maximum = 50\n"                              // 9
                             "Radius = 12 px\n"                            // 10
                             "[LinearGauge]\n"                             // 11
                             "Subject = ATS1\n"                            // 12
                             "Function = ats1 10 /\n");                    // 13
  folder_.Write("bg.png", Png(640, 480));
  folder_.Write("ATS.INI", "[DATA]\r\nOutputPanel=1\r\n");
  MeterctlResult result;
  const Json json = DialData({"p.cfg"}, &result);
  // Warnings come in the order listed here: those about reading the file, by line; then those
  // about the chosen needle; then the element not previewed.
  const std::vector<std::string> expected = {
      "p.cfg:10: Radius \"12 px\" reads as 12: the simulator ignores what follows the number",
      "p.cfg:11: the [LinearGauge] gives neither Minimum nor Maximum: both are 0, so it does not move",
      "p.cfg:4: the needle has a Function, which replaces its Subject: the page cannot show where it points",
      "p.cfg:4: the needle has no Location; the page turns it about 0, 0",
      "p.cfg:4: Minimum and Maximum are both 50: the needle's angle is not defined for any value",
      "p.cfg:11: the [LinearGauge] there has a Function, which replaces its Subject ATS1: the page does not draw it",
  };
  std::vector<std::string> warnings;
  std::string err;
  for (const Json& warning : json["warnings"].items) warnings.push_back(warning.text);
  for (const std::string& warning : expected) err += WarningLine(warning);
  EXPECT_EQ(warnings, expected);
  EXPECT_EQ(result.err, err);
  // The needle with a Function is shown all the same, but it is marked as not previewable.
  EXPECT_FALSE(json["needles"][0]["previewable"].truth);
  EXPECT_EQ(json["needle"]["radius"].number, 12);
  // With no Location, the needle turns about 0, 0.
  EXPECT_EQ(json["needle"]["location"][0].number, 0);
  // Each element left out of the preview is listed with its section name.
  EXPECT_EQ(json["notPreviewed"][0]["section"].text, "LinearGauge");
}

// What check says about the settings and the table, dial says too, in
// check's words: each warning line check gives about those files is a line
// of dial's standard error and, without "warning: ", in the page.
TEST_F(DialTest, ChecksWarningsAboutSettingsAndTable) {
  folder_.Write("p.cfg", Background() + "[Needle]\nSubject = ats1\nLocation = 1, 2\nDaytimeImage = bg.png\n");
  folder_.Write("lower.ini", "[DATA]\r\nOutputPanel=1\r\nInputData=speed\r\n");
  folder_.Write("slot.ini", "[DATA]\r\nOutputPanel=1\r\noutputpanel=300\r\n");
  folder_.Write("s.ini", "[DATA]\r\nOutputPanel=1\r\nInputData=SPEED\r\n");
  folder_.Write("one.csv", "0,0\n");
  // A UTF-16 table with a byte-order mark: check warns of the encoding and, as it reads no point
  // from it, of too few points.
  folder_.Write("utf16.csv", "\xFF\xFE"s + std::string("0\0,\0000\0\r\0\n\0001\0,\0001\0"s));
  folder_.Write("two.csv", "0,0\n100,100\n");
  struct Case {
    std::string table;
    std::string settings;
    std::size_t expected;  // how many of check's warnings concern these files
  };
  // expected counts check's warnings about these two files; the last case, with two points and
  // clean settings, has none.
  const Case cases[] = {
      {"two.csv", "lower.ini", 1}, {"two.csv", "slot.ini", 1},
      {"one.csv", "s.ini", 1},     {"utf16.csv", "s.ini", 2},  // UTF-16, and so no point
      {"two.csv", "s.ini", 0},
  };
  for (const Case& c : cases) {
    const MeterctlResult check = Run({"check", c.table, "--settings", c.settings});
    std::vector<std::string> checkWarnings;
    // Each line is kept with its '\n', the form WarningLine gives, so the lines can be found in
    // dial's standard error as they are.
    for (std::size_t at = 0, end; (end = check.out.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = check.out.substr(at, end - at + 1);
      if (line.find(": warning: ") != std::string::npos) checkWarnings.push_back(line);
    }
    // The count confirms each case draws exactly the warnings it was made for before dial is
    // compared.
    EXPECT_EQ(checkWarnings.size(), c.expected) << c.table << " " << c.settings << "\n" << check.out;
    MeterctlResult result;
    const Json json = DialData({"p.cfg", "--table", c.table, "--settings", c.settings}, &result);
    std::vector<std::string> pageWarnings;
    for (const Json& warning : json["warnings"].items) pageWarnings.push_back(WarningLine(warning.text));
    for (const std::string& warning : checkWarnings) {
      EXPECT_NE(result.err.find(warning), std::string::npos) << warning << "in\n" << result.err;
      // Warnings about too few points reach standard error but not the page's list, because the
      // page says so itself as its points change.
      const bool tooFew = warning.find("point(s)") != std::string::npos;  // the page says so as points change
      // Every other warning of check's appears once in the page's list.
      EXPECT_EQ(std::count(pageWarnings.begin(), pageWarnings.end(), warning), tooFew ? 0 : 1) << warning;
    }
  }
}

TEST_F(DialTest, ImageNamesWithoutExtensionAndNightImages) {
  folder_.Write("needle.BMP", Bmp(4, 10));
  // DaytimeImage "needle" has no extension and must find needle.BMP. The Backstop lines make a
  // needle that turns counter-clockwise.
  folder_.Write("p.cfg", Background() +
                             "[Needle]\nSubject = ats1\nLocation = 1, 2\nDaytimeImage = needle\n"  // line 3
                             "NighttimeImage = dark.png\n"
                             "Backstop = 1\nInitialAngle = 90\nLastAngle = -90\n");
  folder_.Write("ATS.INI", "[DATA]\r\nOutputPanel=1\r\n");
  MeterctlResult result;
  const Json json = DialData({"p.cfg"}, &result);
  // The image found is the 4 by 10 BMP.
  EXPECT_EQ(json["needle"]["image"]["height"].number, 10) << "needle.bmp, in any letter case";
  EXPECT_TRUE(json["needle"]["nighttimeImage"].null());
  std::vector<std::string> warnings;
  for (const Json& warning : json["warnings"].items) warnings.push_back(warning.text);
  // The Backstop warning names Backstop's own line, 8. The night image warning names the section's
  // line, 3, and the page shows the day image at night.
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "p.cfg:8: Backstop on a needle that turns counter-clockwise (InitialAngle 90 above LastAngle -90): the "
                "simulator's stop shows InitialAngle for every value above Minimum and LastAngle for Minimum and "
                "below, so the needle does not follow its value; swap InitialAngle with LastAngle and Minimum with "
                "Maximum, or remove Backstop",
                "p.cfg:3: the needle's NighttimeImage: cannot find \"dark.png\" in the folder of p.cfg (in any letter "
                "case); the page shows the day image at night"}));
}

// Text from files and the command line goes into the page as JSON strings
// that a browser reads back as it was, a '<' never as itself, bytes that are
// not UTF-8 as U+FFFD.
TEST_F(DialTest, TextIsEscapedIntoValidJson) {
  // The Subject holds </script>, a quote, a backslash, a control byte, a tab, a lone 0xFF and a
  // valid three-byte UTF-8 character; the panel file's name likewise holds '<', a quote, a
  // backslash and 0xFF.
  const std::string subject = "a</script><b>\"\\\x01\t\xFF\xE2\x80\xA8z";
  const std::string panel = "p<\"\\\xFF.cfg";
  folder_.Write(panel, "[This]\nDaytimeImage = bg.png\n[Needle]\nSubject = " + subject + "\nDaytimeImage = bg.png\n");
  folder_.Write("bg.png", Png(640, 480));
  const Json json = DialData({panel, "--needle", subject});
  // The lone 0xFF comes back as EF BF BD, the UTF-8 of U+FFFD; everything else comes back as it
  // was.
  EXPECT_EQ(json["panelFile"].text, "p<\"\\\xEF\xBF\xBD.cfg");
  EXPECT_EQ(json["needle"]["subject"].text, "a</script><b>\"\\\x01\t\xEF\xBF\xBD\xE2\x80\xA8z");
}

TEST_F(DialTest, OutputAndInputs) {
  folder_.Write("p.cfg", Background() + "[Needle]\nSubject = ats1\nLocation = 1, 2\nDaytimeImage = n.png\n");
  folder_.Write("n.png", Png(10, 60));
  folder_.Write("t.csv", "0,0\n1,1\n");
  folder_.Write("m.ini", "[DATA]\r\nOutputPanel=1\r\n");

  // --output is the long form of -o. The summary says when no table was given.
  MeterctlResult result = Run({"dial", "p.cfg", "--settings", "m.ini", "--output", "out.html"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "wrote out.html: the needle at p.cfg:3 (Subject ats1) on bg.png, no points yet (no --table)\n");
  EXPECT_TRUE(DataOf(folder_.Read("out.html")));
  EXPECT_FALSE(folder_.Exists("dial.html"));

  // "-" sends the page to standard output; no file is made and nothing else is printed there.
  result = Run({"dial", "p.cfg", "--settings", "m.ini", "-o", "-"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(DataOf(result.out)) << "standard output holds the page and nothing else";
  EXPECT_FALSE(folder_.Exists("dial.html"));

  // Each input named as the output is refused with status 2 before anything is written, and its
  // file keeps its bytes.
  for (const char* input : {"p.cfg", "t.csv", "m.ini", "bg.png", "n.png"}) {
    const std::string before = folder_.Read(input);
    result = Run({"dial", "p.cfg", "--table", "t.csv", "--settings", "m.ini", "-o", input});
    EXPECT_EQ(result.status, 2) << input;
    EXPECT_EQ(result.err, "meterctl: error: dial: the output " + std::string(input) +
                              " is one of the inputs; name another output\n");
    EXPECT_EQ(folder_.Read(input), before) << input;
  }

  // No panel, two panels, a missing file and an unknown option are each an error with status 2 and
  // no page.
  const std::vector<std::vector<std::string>> bad = {
      {"dial"},
      {"dial", "p.cfg", "q.cfg"},
      {"dial", "missing.cfg", "--needle", "ats1"},
      {"dial", "p.cfg", "--table", "missing.csv"},
      {"dial", "p.cfg", "--settings", "missing.ini"},
      {"dial", "p.cfg", "--bogus"},
  };
  for (const auto& args : bad) {
    result = Run(args);
    EXPECT_EQ(result.status, 2) << args.back();
    EXPECT_EQ(result.err.rfind("meterctl: error: ", 0), 0u) << result.err;
  }
  EXPECT_FALSE(folder_.Exists("dial.html"));
  EXPECT_EQ(Run({"dial", "--help"}).out.rfind("usage: meterctl dial PANEL_FILE", 0), 0u);
  // "help dial" prints the same text as "dial --help".
  EXPECT_EQ(Run({"help", "dial"}).out, Run({"dial", "--help"}).out);
}

TEST(DialPageName, NamedAfterTheTrainOrThePanelFile) {
  struct Case {
    std::string input;
    bool folder;
    std::string name;
  };
  // The page is named after the folder holding the panel file and the file's name without its
  // extension, joined by '-'. A bare name, or one under '.' or '..', drops the folder. A folder
  // given alone uses its own name, ignoring trailing separators, and '.' or '..' becomes "train".
  // Both '/' and '\' separate, and characters such as '|', '?' and '*' become '_'. ".cfg" has no
  // extension to drop.
  const Case cases[] = {
      {"panel2.cfg", false, "panel2-dial.html"},
      {"trains/E233/panel2.cfg", false, "E233-panel2-dial.html"},
      {"C:\\Trains\\E233\\Panel2.CFG", false, "E233-Panel2-dial.html"},
      {"C:\\Trains\\E233\\", true, "E233-dial.html"},
      {"trains/新快速//", true, "新快速-dial.html"},
      {"./panel", false, "panel-dial.html"},
      {"../panel2.cfg", false, "panel2-dial.html"},
      {".", true, "train-dial.html"},
      {"..", true, "train-dial.html"},
      {"a|b/c?d*.cfg", false, "a_b-c_d_-dial.html"},
      {".cfg", false, ".cfg-dial.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(meterctl::TemporaryPageName(c.input, c.folder), c.name) << c.input;
}

#ifndef _WIN32
// Sets an environment variable for the life of the object.
class ScopedVariable {
 public:
  // The old value, if any, is saved before setenv replaces it. name_ keeps the pointer it was
  // given, so the name must outlive the object; string literals here do.
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old != nullptr) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // Puts back the saved value, or removes the variable if there was none before.
  ~ScopedVariable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Without -o, and for a panel file or train folder given alone as Explorer
// passes one dropped onto meterctl.exe, the page goes whole into the
// temporary folder and opens through the xdg-open on PATH (here one that
// writes down what it was given); with none, the page's path is said.
TEST_F(DialTest, WithoutAnOutputThePageOpensInTheBrowser) {
  // Runs meterctl with xdg-open found on PATH; the one put in bin is a script that records how it
  // was called.
  std::filesystem::create_directories(folder_.path() / "Cab");
  std::filesystem::create_directories(folder_.path() / "tmp");
  std::filesystem::create_directories(folder_.path() / "bin");
  std::filesystem::create_directories(folder_.path() / "empty");
  folder_.Write("Cab/bg.png", Png(640, 480));
  folder_.Write("Cab/p.cfg", "[This]\nDaytimeImage = bg.png\n[Needle]\nSubject = ats1\n");
  // The settings of the folder meterctl runs in, as a lone argument takes
  // no --settings.
  folder_.Write("ATS.INI", "[DATA]\r\nOutputPanel=1\r\n");
  const std::string seen = (folder_.path() / "bin" / "seen").string();
  // The script writes its argument count and then each argument, each followed by '|', to
  // bin/seen.
  folder_.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" + seen + "\"\n");
  // owner_all makes the script executable, so the PATH lookup can run it.
  std::filesystem::permissions(folder_.path() / "bin" / "xdg-open", std::filesystem::perms::owner_all);
  const std::string tmp = (folder_.path() / "tmp").string();
  // The page's name follows TemporaryPageName: Cab-p-dial.html. TMPDIR is set with a trailing '/',
  // and the page's path must still have a single '/' before the name.
  const std::string page = tmp + "/Cab-p-dial.html";
  ScopedVariable tmpdir("TMPDIR", tmp + "/");

  // The path alone, as a dropped file arrives, must act like "dial" with that path.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"dial", "Cab/p.cfg"}, {"Cab/p.cfg"}}) {
    std::filesystem::remove(page);
    std::filesystem::remove(seen);
    // A folder that does not exist comes first, so the lookup must pass over it and find bin.
    ScopedVariable path("PATH", "/nowhere:" + (folder_.path() / "bin").string());
    const MeterctlResult result = Run(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "wrote " + page +
                              ": the needle at Cab/p.cfg:3 (Subject ats1) on Cab/bg.png, no points yet (no --table)\n"
                              "opened it in the default browser\n");
    // xdg-open ran as meterctl's child (here the test's): once it has
    // ended, what it was given is written down.
    int status = -1;
    // waitpid(-1) waits for the child started in this process, the script, so bin/seen is complete
    // before it is read.
    ASSERT_GT(waitpid(-1, &status, 0), 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // One argument, the page's full path.
    EXPECT_EQ(folder_.Read("bin/seen"), "1|" + page + "|");
    EXPECT_TRUE(DataOf(folder_.Read("tmp/Cab-p-dial.html")));
  }

  std::filesystem::remove(page);
  {
    // PATH holds only an empty folder, so no xdg-open is found and the page's path is printed
    // instead.
    ScopedVariable path("PATH", (folder_.path() / "empty").string());
    const MeterctlResult result = Run({"Cab/p.cfg"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(result.out.find('\n') + 1),
              "no xdg-open here to open it with: open " + page + " in a browser\n");
    EXPECT_TRUE(DataOf(folder_.Read("tmp/Cab-p-dial.html")));
    // With no child started, waitpid with WNOHANG returns -1.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "nothing was started";
  }

  // A command's name is the command even where a file has that name; a
  // name that is neither is an unknown command, and nothing is written.
  std::filesystem::remove(page);
  // A file named "check" in the folder does not turn the command into a path.
  folder_.Write("check", "");
  EXPECT_EQ(Run({"check"}).err, "meterctl: error: check: one table is needed\n");
  // A lone name that is no command and no file is an unknown command, and no page is written.
  const MeterctlResult missing = Run({"nothing.cfg"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err.rfind("meterctl: error: unknown command 'nothing.cfg'", 0), 0u) << missing.err;
  EXPECT_FALSE(std::filesystem::exists(page));
}
#endif

}  // namespace
}  // namespace meter
