// Delta stream writes over a lossy channel: whatever is lost, a receiver never completes
// a write with a wrong value, completes every write while fewer than kStreamRepeats in
// a row go missing, and is back in step by the next full write after longer gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "net/client/StreamDeltas.h"
#include "net/protocol/Protocol.h"

namespace hf::net {
namespace {

using engine::Value;

constexpr int kTicks = 60;
constexpr std::int64_t kTickUs = 100'000;

// A view's values at stream tick t: one that changes every tick, others every few ticks,
// one never, one for three ticks in a row.
ValueArray ValuesAt(int t) {
  return {Value(std::int32_t{t}),
          Value("weapon " + std::to_string(t / 7)),
          Value(std::int32_t{100}),
          Value(t / 5 % 2 == 0),
          Value(static_cast<float>(t / 13)),
          Value(std::int32_t{t >= 20 && t <= 22 ? t : 0})};
}

// A player's pose at tick t: a body walking a circle, a look turning and nodding, a
// muzzle a fixed way above the body and turned as the look, a joystick that changes
// once, and a value that creeps by a millimetre a tick.
ValueArray PoseAt(int t) {
  const float a = 0.2f * static_cast<float>(t);
  const engine::Vector3 body(10.0f + 3.0f * std::cos(a), 1.08f, 7.0f + 3.0f * std::sin(a));
  const engine::Quaternion look = glm::normalize(glm::angleAxis(0.07f * static_cast<float>(t), engine::Vector3(0, 1, 0)) *
                                                 glm::angleAxis(0.5f * std::sin(a), engine::Vector3(1, 0, 0)));
  return {Value(body),
          Value(t % 2 == 0),
          Value(look),
          Value(engine::Vector2(t < 30 ? 0.66f : -0.25f, 1.0f)),
          Value(12.5f * std::sin(a)),
          Value(body + engine::Vector3(0.0f, 0.7f, 0.0f)),
          Value(look),
          Value(engine::Vector3(0.001f * static_cast<float>(t), -2.0f, 0.0f))};
}

// What the receiver would hold had each value been sent on its own, packed.
ValueArray AsPacked(const ValueArray& values) {
  std::vector<std::uint8_t> bytes;
  WireWriter w(bytes);
  WriteArray(w, values, Packing::Stream);
  WireReader r(bytes);
  ValueArray back;
  EXPECT_TRUE(ReadArray(r, back)) << r.reason();
  return back;
}

// Through the real wire, as the server relays it.
SerializeEventMsg Relay(ViewStream stream, std::uint16_t seq, std::int64_t timeUs) {
  PacketBuilder packet;
  packet.Add(Op::SerializeEvent, SerializeEventMsg{3, timeUs, {std::move(stream)}, seq});
  SerializeEventMsg back;
  std::string fault = ForEachMessage(packet.bytes(), 4, [&](std::uint8_t, WireReader& body) {
    EXPECT_TRUE(ReadBody(body, back, DecodeContext{})) << body.reason();
  });
  EXPECT_EQ(fault, "");
  return back;
}

// Whatever a write's values stand on (an earlier value of the write, the last write the
// receiver completed), the receiver ends up with exactly what each value's own packing
// gives: it cannot tell.
TEST(StreamDeltasTest, LostWritesNeverLeaveAWrongValue) {
  struct Case {
    const char* name;
    std::set<int> lost;
    bool everyArrivalCompleted;
  } cases[] = {
      {"nothing lost", {}, true},
      {"every other write", {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32}, true},
      {"two in a row (kStreamRepeats - 1), twice", {20, 21, 40, 41}, true},
      {"as many in a row as a change is repeated", {19, 20, 21}, false},
      {"one more than that", {19, 20, 21, 22}, false},
      {"a second and a half", {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, false},
      {"a receiver that arrives late", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, false},
  };
  for (auto* source : {&ValuesAt, &PoseAt}) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(source == &PoseAt ? "a pose" : "counters and names");
    StreamDeltaWriter writer;
    StreamDeltaReader reader;
    int lastGapEnd = 0, completed = 0;
    std::set<StreamRef::Kind> kinds;
    for (int t = 1; t <= kTicks; ++t) {
      const std::uint16_t seq = static_cast<std::uint16_t>(t);
      ViewStream stream = writer.Write(2001, seq, source(t));
      if (c.lost.count(t)) {
        lastGapEnd = t;
        continue;
      }
      SerializeEventMsg m = Relay(std::move(stream), seq, t * kTickUs);
      ASSERT_EQ(m.views.size(), 1u);
      for (const StreamRef& ref : m.views[0].refs) kinds.insert(ref.kind);
      const ValueArray* got = reader.Read(m.sender, m.seq, m.serverTimeUs, m.views[0]);
      if (got) {
        ++completed;
        EXPECT_EQ(*got, AsPacked(source(t))) << "tick " << t;
      } else {
        EXPECT_FALSE(c.everyArrivalCompleted) << "tick " << t << " not completed";
        EXPECT_LT(t - lastGapEnd, kFullWriteEvery) << "still behind at tick " << t;
      }
    }
    EXPECT_GT(completed, 0);
    if (source == &PoseAt && c.lost.empty()) {
      EXPECT_EQ(kinds.size(), 3u) << "the pose stands on the write itself and on the last one";
    }
  }
  }
}

// A value that stands on one the receiver holds of another kind (a peer's mistake or
// malice) drops the write and what the receiver held of the view, which starts over
// with the next full write.
TEST(StreamDeltasTest, AValueStandingOnAnotherKindDropsTheView) {
  StreamDeltaWriter writer;
  StreamDeltaReader reader;
  for (int t = 1; t <= static_cast<int>(kStreamRepeats); ++t) {
    ViewStream full = writer.Write(2001, static_cast<std::uint16_t>(t), PoseAt(t));
    SerializeEventMsg m = Relay(std::move(full), static_cast<std::uint16_t>(t), t * kTickUs);
    ASSERT_TRUE(reader.Read(m.sender, m.seq, m.serverTimeUs, m.views[0]));
  }
  const int t = kStreamRepeats + 1;
  SerializeEventMsg m = Relay(writer.Write(2001, static_cast<std::uint16_t>(t), PoseAt(t)),
                              static_cast<std::uint16_t>(t), t * kTickUs);
  const ViewStream& delta = m.views[0];
  ASSERT_TRUE(delta.delta);
  struct Case {
    const char* name;
    StreamRef::Kind kind;
    void (*spoil)(StreamRef&);
  } cases[] = {
      {"a vector's steps read as a rotation's", StreamRef::Kind::Recent, [](StreamRef& r) { r.rotation = true; }},
      {"a difference to a bool", StreamRef::Kind::Near, [](StreamRef& r) { r.back = static_cast<std::uint32_t>(r.index - 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ViewStream spoilt = delta;
    auto ref = std::find_if(spoilt.refs.begin(), spoilt.refs.end(), [&](const StreamRef& r) { return r.kind == c.kind; });
    ASSERT_NE(ref, spoilt.refs.end());
    c.spoil(*ref);
    StreamDeltaReader copy = reader;
    EXPECT_EQ(copy.Read(m.sender, m.seq, m.serverTimeUs, spoilt), nullptr);
    // Dropped: the next delta has nothing to stand on.
    ViewStream next = delta;
    EXPECT_EQ(copy.Read(m.sender, m.seq, m.serverTimeUs, next), nullptr);
  }
  ViewStream intact = delta;
  EXPECT_NE(reader.Read(m.sender, m.seq, m.serverTimeUs, intact), nullptr);
}

// While nothing is lost, a write carries only what changed lately: after a quiet spell
// the every-tick counter alone.
TEST(StreamDeltasTest, AWriteCarriesOnlyWhatChangedInTheLastFewWrites) {
  StreamDeltaWriter writer;
  std::vector<ViewStream> writes;
  for (int t = 1; t <= 30; ++t) writes.push_back(writer.Write(2001, static_cast<std::uint16_t>(t), ValuesAt(t)));
  for (int t = 1; t <= static_cast<int>(kStreamRepeats); ++t) EXPECT_FALSE(writes[t - 1].delta) << t;
  // Tick 19: the weapon changed at 14, the flag at 15, the float at 13: all settled.
  const ViewStream& quiet = writes[18];
  ASSERT_TRUE(quiet.delta);
  EXPECT_EQ(quiet.changed, 1u);
  EXPECT_EQ(quiet.values, ValueArray{Value(std::int32_t{19})});
  // The weapon changes at tick 21: its new value goes in then and in the next two writes.
  auto carriesWeapon = [&](int t) { return !writes[t - 1].delta || (writes[t - 1].changed & 2u) != 0; };
  for (int t : {21, 22, 23}) EXPECT_TRUE(carriesWeapon(t)) << t;
  EXPECT_FALSE(carriesWeapon(24));
  // Every tenth write is a full one.
  int fulls = 0;
  for (int t = 4; t <= 30; ++t) fulls += writes[t - 1].delta ? 0 : 1;
  EXPECT_EQ(fulls, 27 / kFullWriteEvery);
}

TEST(StreamDeltasTest, ADeltaIsCompletedOnlyFromTheSameOwnersRecentWrite) {
  struct Case {
    const char* name;
    std::int32_t sender;
    std::uint16_t seqStep;
    std::int64_t ageUs;
    bool completed;
  } cases[] = {
      {"the next write", 3, 1, kTickUs, true},
      {"from another owner (the master changed)", 4, 1, kTickUs, false},
      {"too many ticks on", 3, kStreamRepeats + 1, kTickUs, false},
      {"the same tick again", 3, 0, kTickUs, false},
      {"an older tick", 3, 0xffff, kTickUs, false},
      {"a tick counter gone round", 3, 1, kDeltaBaseMaxAgeUs + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StreamDeltaWriter writer;
    StreamDeltaReader reader;
    std::uint16_t seq = 0xfffe;  // across the wrap
    ViewStream full;
    for (std::size_t i = 0; i < kStreamRepeats; ++i) {
      full = writer.Write(7, ++seq, ValuesAt(5));
      ASSERT_TRUE(reader.Read(3, seq, 0, full));
    }
    ViewStream delta = writer.Write(7, static_cast<std::uint16_t>(seq + 1), ValuesAt(6));
    ASSERT_TRUE(delta.delta);
    const ValueArray* got = reader.Read(c.sender, static_cast<std::uint16_t>(seq + c.seqStep), c.ageUs, delta);
    EXPECT_EQ(got != nullptr, c.completed);
    if (got) {
      EXPECT_EQ(*got, ValuesAt(6));
    }
  }
}

TEST(StreamDeltasTest, AChangeOfShapeOrAGapInTheTicksStartsOverWithFullWrites) {
  StreamDeltaWriter writer;
  for (std::uint16_t t = 1; t <= 5; ++t) writer.Write(1, t, ValuesAt(t));
  ValueArray longer = ValuesAt(6);
  longer.emplace_back(true);
  EXPECT_FALSE(writer.Write(1, 6, longer).delta);
  EXPECT_FALSE(writer.Write(1, 7, ValuesAt(7)).delta);
  for (std::uint16_t t = 8; t <= 10; ++t) writer.Write(1, t, ValuesAt(t));
  EXPECT_TRUE(writer.Write(1, 11, ValuesAt(11)).delta);
  EXPECT_FALSE(writer.Write(1, 13, ValuesAt(13)).delta) << "tick 12 was not written";
  for (std::uint16_t t = 14; t <= 15; ++t) writer.Write(1, t, ValuesAt(t));
  EXPECT_TRUE(writer.Write(1, 16, ValuesAt(16)).delta);
  EXPECT_FALSE(writer.Write(1, 17, ValuesAt(17), /*forceFull=*/true).delta);
}

}  // namespace
}  // namespace hf::net
