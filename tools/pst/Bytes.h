// Little-endian byte output into a std::string.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pstwriter {

class ByteWriter {
 public:
  // Appends to the end of out.
  explicit ByteWriter(std::string& out) : out_(out), at_(out.size()) {}
  // Writes from offset at on, over what is there, growing out when needed.
  ByteWriter(std::string& out, size_t at) : out_(out), at_(at) {}

  void Bytes(const void* data, size_t size) {
    if (at_ + size > out_.size()) out_.resize(at_ + size);
    if (size) std::memcpy(out_.data() + at_, data, size);
    at_ += size;
  }
  void Bytes(std::string_view bytes) { Bytes(bytes.data(), bytes.size()); }
  void U8(uint8_t v) { Bytes(&v, 1); }
  void U16(uint16_t v) { Fixed(v, 2); }
  void U32(uint32_t v) { Fixed(v, 4); }
  void U64(uint64_t v) { Fixed(v, 8); }
  size_t Position() const { return at_; }

 private:
  void Fixed(uint64_t v, size_t size) {
    char b[8];
    for (size_t k = 0; k < size; ++k) b[k] = static_cast<char>(v >> (8 * k) & 0xFF);
    Bytes(b, size);
  }
  std::string& out_;
  size_t at_;
};

inline void PutU32(std::string& out, size_t at, uint32_t v) { ByteWriter(out, at).U32(v); }

}  // namespace pstwriter
