/*
 * Decodes the wire's primitives by moving one position through borrowed bytes. Varints are taken
 * byte by byte and longer ranges through Take; both report trouble to Fail, after which
 * remaining() is 0 and the position stays put. A zero read successfully looks like a failed read,
 * so only ok() tells them apart.
 */
#include "net/codec/WireReader.h"

#include <bit>
#include <cstring>

namespace hf::net {

// The reason pointer is stored, not copied, so it must outlive the reader, as a literal does; the
// detail is copied.
void WireReader::Fail(const char* reason, std::string_view detail) {
  if (reason_) return;
  reason_ = reason;
  detail_ = detail;
}

std::uint8_t WireReader::U8() {
  if (remaining() < 1) {
    Fail("truncated");
    return 0;
  }
  return data_[pos_++];
}

std::uint64_t WireReader::VarU64() {
  std::uint64_t v = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (remaining() < 1) {
      Fail("truncated varint");
      return 0;
    }
    std::uint8_t b = data_[pos_++];
    // The tenth byte lands at shift 63, where only bit 0 still fits: 1 is accepted, while 2 would
    // be shifted out and lost.
    if (shift == 63 && !(b & 0x80) && b > 1) {
      Fail("varint beyond 64 bits");
      return 0;
    }
    v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
  Fail("varint longer than 10 bytes");
  return 0;
}

std::int64_t WireReader::VarI64() {
  std::uint64_t z = VarU64();
  // Undoes the zigzag: for 3, z >> 1 is 1 and the mask is all ones, giving -2.
  return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
}

std::uint64_t WireReader::Count(std::uint64_t max, const char* what) {
  std::uint64_t n = VarU64();
  if (ok() && n > max) {
    Fail("count over limit", what);
    return 0;
  }
  return n;
}

float WireReader::F32() {
  auto b = Take(4, "float");
  if (b.empty()) return 0;
  float v;
  std::memcpy(&v, b.data(), 4);
  return v;
}

double WireReader::F64() {
  auto b = Take(8, "double");
  if (b.empty()) return 0;
  double v;
  std::memcpy(&v, b.data(), 8);
  return v;
}

std::span<const std::uint8_t> WireReader::Take(std::size_t n, const char* what) {
  if (failed()) return {};
  if (n > remaining()) {
    Fail("truncated", what);
    return {};
  }
  auto out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

std::span<const std::uint8_t> WireReader::Blob(std::size_t maxLength, const char* what) {
  std::uint64_t n = Count(maxLength, what);
  return Take(static_cast<std::size_t>(n), what);
}

std::string WireReader::String(std::size_t maxLength, const char* what) {
  auto b = Blob(maxLength, what);
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

}  // namespace hf::net
