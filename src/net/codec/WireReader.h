// Reads the wire encoding of WireWriter from untrusted bytes. Every read is bounds
// checked; the first failure makes the reader "failed" for good (later reads return
// zeros) and keeps its reason, so a decoder can read a whole message and check once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace hf::net {

class WireReader {
 public:
  explicit WireReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint8_t U8();
  // The next byte without taking it; 0 at the end.
  std::uint8_t Peek() const { return remaining() > 0 ? data_[pos_] : 0; }
  std::uint64_t VarU64();
  std::int64_t VarI64();
  // A varint that must not exceed `max`; `what` names it in the failure reason.
  std::uint64_t Count(std::uint64_t max, const char* what);
  float F32();
  double F64();
  // Length-prefixed bytes, at most `maxLength`, as a view into the input.
  std::span<const std::uint8_t> Blob(std::size_t maxLength, const char* what);
  std::string String(std::size_t maxLength, const char* what);
  // The next `n` bytes as a view.
  std::span<const std::uint8_t> Take(std::size_t n, const char* what);
  // The last `n` bytes read, as a view (n at most position()).
  std::span<const std::uint8_t> Back(std::size_t n) const { return data_.subspan(pos_ - n, n); }

  bool ok() const { return reason_ == nullptr; }
  bool failed() const { return reason_ != nullptr; }
  // Why reading failed; "" while it has not.
  const char* reason() const { return reason_ ? reason_ : ""; }
  const std::string& detail() const { return detail_; }
  void Fail(const char* reason, std::string_view detail = {});
  std::size_t remaining() const { return failed() ? 0 : data_.size() - pos_; }
  bool atEnd() const { return remaining() == 0; }
  std::size_t position() const { return pos_; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  const char* reason_ = nullptr;
  std::string detail_;
};

}  // namespace hf::net
