// Where the room network reads the time: the wall clock for real sockets, a virtual
// clock that a test or simulation advances for the in-process transport.
#pragma once

#include <chrono>
#include <cstdint>

namespace hf::net {

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  // Microseconds since an arbitrary fixed start; never goes backwards.
  virtual std::int64_t NowUs() const = 0;
};

class SteadyTimeSource final : public TimeSource {
 public:
  SteadyTimeSource() : start_(std::chrono::steady_clock::now()) {}
  std::int64_t NowUs() const override {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - start_)
        .count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

class VirtualTimeSource final : public TimeSource {
 public:
  std::int64_t NowUs() const override { return nowUs_; }
  void Advance(std::int64_t us) {
    if (us > 0) nowUs_ += us;
  }
  void AdvanceSeconds(double s) { Advance(static_cast<std::int64_t>(s * 1e6 + 0.5)); }

 private:
  std::int64_t nowUs_ = 0;
};

}  // namespace hf::net
