// Stream writes as deltas. A view's owner writes all of its values every stream tick;
// what goes out leaves out each value that the view's last kStreamRepeats writes already
// carried, so a change is sent kStreamRepeats times and a receiver that lost fewer
// writes in a row can still complete the next one from the last it completed. A full
// write goes out every kFullWriteEvery writes and whenever a receiver may have nothing
// to complete from (a new view, a gap in the ticks, a newcomer in the room).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/data/Value.h"
#include "net/protocol/Messages.h"

namespace hf::net {

inline constexpr std::size_t kStreamRepeats = 3;
inline constexpr int kFullWriteEvery = 10;
// A receiver's last write older than this (in server time) is not completed from: the
// tick counter wraps, and little of so old a write would still be right.
inline constexpr std::int64_t kDeltaBaseMaxAgeUs = 2'000'000;
// Ticks travel as their low 8 bits, so a base is told apart from one 256 ticks older only
// while those take longer than kDeltaBaseMaxAgeUs: stream ticks come at most this often.
inline constexpr double kMaxStreamRate = 100;

// The owner's side: the last few writes of each of its views.
class StreamDeltaWriter {
 public:
  // What to send of `values`, view `view`'s write at stream tick `seq`.
  ViewStream Write(std::int32_t view, std::uint16_t seq, const engine::ValueArray& values,
                   bool forceFull = false);
  // Starts the view over with full writes (its last write was not sent, or it is gone).
  void Forget(std::int32_t view) { views_.erase(view); }
  void Clear() { views_.clear(); }

 private:
  struct Sent {
    std::vector<engine::ValueArray> recent;  // the oldest first
    std::uint16_t seq = 0;
    int sinceFull = 0;
  };
  std::unordered_map<std::int32_t, Sent> views_;
};

// A receiver's side: the last complete write of each view it hears.
class StreamDeltaReader {
 public:
  // The complete values of `stream`, sent by `sender` at tick `seq` and relayed at
  // `serverTimeUs`; null for a delta write that cannot be completed here (what it builds
  // on was lost, or came from another owner). The values stay valid until the next call.
  const engine::ValueArray* Read(std::int32_t sender, std::uint16_t seq,
                                 std::int64_t serverTimeUs, ViewStream& stream);
  void Forget(std::int32_t view) { views_.erase(view); }
  void Clear() { views_.clear(); }

 private:
  struct Received {
    std::int32_t sender = 0;
    std::uint16_t seq = 0;
    std::int64_t serverTimeUs = 0;
    engine::ValueArray values;
  };
  std::unordered_map<std::int32_t, Received> views_;
};

}  // namespace hf::net
