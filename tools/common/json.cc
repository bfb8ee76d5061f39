/*
 * Builds JSON text one value at a time, each function returning finished text. JsonArray and
 * JsonObject join such texts with commas as they are. Strings go through JsonString, which walks
 * the text one UTF-8 sequence at a time using Utf8SequenceLength. Numbers go through FormatNumber.
 */
#include "tools/common/json.h"

#include "tools/common/numbers.h"
#include "tools/common/text.h"

namespace meterctl {

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size();) {
    // A length of 0 means a byte that starts no well-formed sequence. Only that byte becomes
    // U+FFFD, and the next byte is tried on its own.
    const std::size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      json += "\\ufffd";
      ++i;
      continue;
    }
    const std::string_view sequence = text.substr(i, length);
    const auto byte = static_cast<unsigned char>(text[i]);
    i += length;
    if (byte == '"' || byte == '\\') {
      json += '\\';
      json += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == '<') {
      json += "\\u00";
      json += kHex[byte >> 4];
      json += kHex[byte & 15];
    } else if (sequence == "\xE2\x80\xA8" || sequence == "\xE2\x80\xA9") {
      json += sequence == "\xE2\x80\xA8" ? "\\u2028" : "\\u2029";
    } else {
      json += sequence;
    }
  }
  return json + '"';
}

std::string JsonNumber(double value) { return FormatNumber(value); }
std::string JsonWhole(long long value) { return std::to_string(value); }
std::string JsonTruth(bool value) { return value ? "true" : "false"; }
std::string JsonStringOrNull(const std::optional<std::string>& text) { return text ? JsonString(*text) : "null"; }

std::string JsonArray(const std::vector<std::string>& items) {
  std::string json = "[";
  for (const std::string& item : items) {
    // A size above 1 means an item already follows the bracket, so commas fall only between items,
    // and an empty list gives "[]".
    if (json.size() > 1) json += ',';
    json += item;
  }
  return json + ']';
}

std::string JsonObject(const std::vector<std::pair<std::string_view, std::string>>& members) {
  std::string json = "{";
  for (const auto& [name, value] : members) {
    if (json.size() > 1) json += ',';
    json += JsonString(name) + ':' + value;
  }
  return json + '}';
}

std::string JsonPair(double x, double y) { return JsonArray({JsonNumber(x), JsonNumber(y)}); }

}  // namespace meterctl
