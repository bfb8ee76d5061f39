#pragma once

// A fuzzer's input taken piece by piece; what runs out reads as zeros and
// empty text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzz {

class Input {
 public:
  Input(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return size_ == 0; }

  template <class T>
  T Take() {
    T value{};
    const std::size_t count = std::min(sizeof(T), size_);
    std::memcpy(&value, data_, count);
    data_ += count;
    size_ -= count;
    return value;
  }

  std::string TakeText(std::size_t wanted) {
    const std::size_t count = std::min(wanted, size_);
    std::string text(reinterpret_cast<const char*>(data_), count);
    data_ += count;
    size_ -= count;
    return text;
  }

  // A text preceded by its length in two bytes.
  std::string TakeSizedText() { return TakeText(Take<uint16_t>()); }

 private:
  const uint8_t* data_;
  std::size_t size_;
};

}  // namespace fuzz
