// Appends the room network's wire encoding to a byte buffer: fixed-size little-endian
// numbers, LEB128 varints for lengths and counts, zigzag varints for signed integers.
#pragma once

#include <cstdint>
#include <bit>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace hf::net {

// Keeps a reference to the caller's vector and only appends, so the vector must outlive the writer
// and may already hold bytes, which size() counts too.
class WireWriter {
 public:
  explicit WireWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void U8(std::uint8_t v) { out_.push_back(v); }
  void VarU64(std::uint64_t v) {
    // The low seven bits go first, the top bit marking that more follow: 300 becomes AC 02.
    while (v >= 0x80) {
      out_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    out_.push_back(static_cast<std::uint8_t>(v));
  }
  void VarI64(std::int64_t v) {
    // Moves the sign to bit 0 so that small negatives stay short: for -2 the shifted value is -4,
    // and XOR with all ones gives 3.
    VarU64((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  void F32(float v) { Raw(&v, 4); }
  void F64(double v) { Raw(&v, 8); }
  void Blob(std::span<const std::uint8_t> bytes) {
    VarU64(bytes.size());
    out_.insert(out_.end(), bytes.begin(), bytes.end());
  }
  void String(std::string_view s) {
    VarU64(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }
  std::size_t size() const { return out_.size(); }
  std::vector<std::uint8_t>& buffer() { return out_; }

 private:
  void Raw(const void* p, std::size_t n) {
    static_assert(std::endian::native == std::endian::little, "wire format is little-endian");
    const auto* b = static_cast<const std::uint8_t*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  std::vector<std::uint8_t>& out_;
};

}  // namespace hf::net
