// How often each sender may do one thing (a chat line, a radio phrase): a burst of a few,
// then one every `interval` seconds of network time. A flood from one member of the
// room shows as its first few, and nobody else's turns are touched.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace hf {

class SenderRateLimit {
 public:
  SenderRateLimit(int burst, double interval) : burst_(burst), interval_(interval) {}
  SenderRateLimit() : SenderRateLimit(1, 1) {}

  // Whether `sender` may act at network time `now`; when it may, that takes one turn.
  bool Allow(std::int32_t sender, double now);

 private:
  struct Turns {
    double left = 0;
    double at = 0;
  };
  int burst_;
  double interval_;
  std::unordered_map<std::int32_t, Turns> turns_;
};

}  // namespace hf
