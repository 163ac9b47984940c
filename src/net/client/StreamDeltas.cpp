/*
 * Shrinks a view's writes to the slots that changed and rebuilds whole writes on the other end.
 * The writer compares new values with the few writes it keeps for the view, hands those to the
 * packing, and then stores the new write as the latest. The reader holds one rebuilt write per
 * view: it checks that a delta can build on it, resolves steps against it, merges the sent slots
 * in and then resolves references between slots.
 */
#include "net/client/StreamDeltas.h"

#include <algorithm>
#include <bit>

namespace hf::net {

ViewStream StreamDeltaWriter::Write(std::int32_t view, std::uint16_t seq,
                                    const engine::ValueArray& values, bool forceFull) {
  Sent& sent = views_[view];
  if (static_cast<std::uint16_t>(sent.seq + 1) != seq) sent.recent.clear();
  // sinceFull is 0 after a full write and 9 after the ninth delta, so with kFullWriteEvery at 10
  // the next write is full.
  bool full = forceFull || sent.recent.size() < kStreamRepeats ||
              sent.sinceFull + 1 >= kFullWriteEvery || values.size() > kMaxDeltaSlots;
  // The comparison below reads r[i] for each slot, so a delta needs kept writes of this very
  // length.
  for (const auto& r : sent.recent) full = full || r.size() != values.size();
  ViewStream out;
  out.view = view;
  if (full) {
    out.values = values;
    sent.sinceFull = 0;
  } else {
    out.delta = true;
    out.slots = static_cast<std::uint32_t>(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      bool same = true;
      for (const auto& r : sent.recent) same = same && r[i] == values[i];
      if (same) continue;
      out.changed |= std::uint64_t{1} << i;
      out.values.push_back(values[i]);
    }
    ++sent.sinceFull;
  }
  PackViewStream(out, values, sent.recent);
  if (sent.recent.size() < kStreamRepeats) {
    sent.recent.push_back(values);
  } else {
    std::rotate(sent.recent.begin(), sent.recent.begin() + 1, sent.recent.end());
    sent.recent.back() = values;  // into the oldest write's storage
  }
  sent.seq = seq;
  return out;
}

const engine::ValueArray* StreamDeltaReader::Read(std::int32_t sender, std::uint16_t seq,
                                                  std::int64_t serverTimeUs, ViewStream& stream) {
  auto it = views_.find(stream.view);
  if (stream.delta) {
    if (it == views_.end()) return nullptr;
    Received& last = it->second;
    // Ticks travel as their low 8 bits.
    const auto gap = static_cast<std::uint8_t>(seq - last.seq);
    const std::int64_t age = serverTimeUs - last.serverTimeUs;
    if (static_cast<std::size_t>(std::popcount(stream.changed)) != stream.values.size()) return nullptr;
    // A last tick of 254 and a new one of 1 give a gap of 3, which passes. A repeat gives 0 and a
    // write one tick older 255; both are dropped and leave the held write as it was.
    if (last.sender != sender || last.values.size() != stream.slots || gap < 1 ||
        gap > kStreamRepeats || age < 0 || age > kDeltaBaseMaxAgeUs) {
      return nullptr;
    }
    // Values sent as steps from this view's last write, before that write is overwritten.
    for (const StreamRef& ref : stream.refs) {
      if (ref.kind != StreamRef::Kind::Recent) continue;
      if (ref.position >= stream.values.size() ||
          !ResolveRecentRef(last.values[ref.index], ref, stream.values[ref.position])) {
        views_.erase(it);
        return nullptr;
      }
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i < stream.slots; ++i) {
      if ((stream.changed >> i) & 1) last.values[i] = std::move(stream.values[next++]);
    }
  } else {
    if (it == views_.end()) it = views_.emplace(stream.view, Received{}).first;
    it->second.values = std::move(stream.values);
  }
  Received& last = it->second;
  // Needs the merged array, since a reference may name a slot that this delta left out.
  if (!ResolveStreamRefs(last.values, stream.refs)) {
    views_.erase(it);  // names a value it cannot: nothing of it can be trusted
    return nullptr;
  }
  last.sender = sender;
  last.seq = seq;
  last.serverTimeUs = serverTimeUs;
  return &last.values;
}

}  // namespace hf::net
