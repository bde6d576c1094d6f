#pragma once
// Reading a fuzz input byte by byte; past its end every byte is zero, so that any input
// is a whole one.

#include <cstddef>
#include <cstdint>

namespace orlenta::fuzz {

class TInput {
 public:
  TInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace orlenta::fuzz
