// The room network's wire codec and message bodies: every value kind and the busiest
// messages come back bit for bit, the encoding stays small enough for 10 Hz streams, and
// hostile bytes are refused with a reason instead of crashing, recursing without end or
// allocating whatever a length field claims.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "net/codec/CustomTypes.h"
#include "net/codec/ValueWire.h"
#include "net/codec/WireReader.h"
#include "net/codec/WireWriter.h"
#include "net/protocol/Messages.h"
#include "net/protocol/Protocol.h"

namespace hf::engine {
// Readable values in failure messages.
[[maybe_unused]] static void PrintTo(const Value& v, std::ostream* os) { *os << ToDisplayString(v); }
}  // namespace hf::engine

namespace hf::net {
namespace {

using engine::Bytes;
using engine::CustomValue;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// Writes a value on its own, tag first, in the exact form. EncodeStream below is its counterpart
// for the packed form, so comparing two results of Encode compares values bit for bit even after
// they have travelled packed.
Bytes Encode(const Value& v) {
  Bytes out;
  WireWriter w(out);
  WriteValue(w, v);
  return out;
}

template <class M>
Bytes Body(const M& m) {
  // Only what the message's own Write produces: the operation byte and the body length are added
  // by PacketBuilder and are not in here. That lets the tests cut or compare a body without the
  // framing around it.
  Bytes out;
  WireWriter w(out);
  m.Write(w);
  return out;
}

// A bare varint without a tag, used to forge counts and lengths that a real writer would not
// produce, such as 2^61 in front of three bytes.
Bytes Varint(std::uint64_t v) {
  Bytes out;
  WireWriter(out).VarU64(v);
  return out;
}

// Joins hand-written pieces in order. Because each part is a Bytes, a braced list such as {0, 0}
// in a call means two raw bytes, not a size and a fill value.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Repeat(const Bytes& unit, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

// Takes the float's bits and lays them out lowest byte first by shifting, so the expected bytes do
// not depend on the byte order of the machine running the test. For 1.0f the bits are 0x3F800000
// and the result is 00 00 80 3F.
Bytes FloatLE(float f) {
  auto bits = std::bit_cast<std::uint32_t>(f);
  return {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
          static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
}

constexpr std::uint8_t T(WireTag t) { return static_cast<std::uint8_t>(t); }

// --- values ---------------------------------------------------------------------------

struct ValueCase {
  // Shown in failure messages, but also read by a test: cases whose name contains "NaN" are left
  // out of the equality check, so a new NaN case needs those letters in its name.
  const char* name;
  Value value;
};

// The shared set of values for the round trip, equality, prefix and stream packing tests, so a
// case added here is run through all four. It leans on the edges: both ends of the integer ranges,
// signed zero, infinities, NaNs with payload bits, empty strings and containers, an embedded NUL
// and nesting several levels deep.
std::vector<ValueCase> EveryKind() {
  // Holds each possible byte value once, so a codec that treated some byte as special inside a
  // byte array would show it.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  const float inf = std::numeric_limits<float>::infinity();
  return {
      {"null", Value()},
      {"false", Value(false)},
      {"true", Value(true)},
      {"byte 0", Value(std::uint8_t{0})},
      {"byte 255", Value(std::uint8_t{255})},
      {"int 0", Value(std::int32_t{0})},
      {"int -1", Value(std::int32_t{-1})},
      {"int min", Value(std::numeric_limits<std::int32_t>::min())},
      {"int max", Value(std::numeric_limits<std::int32_t>::max())},
      {"long -2", Value(std::int64_t{-2})},
      {"long min", Value(std::numeric_limits<std::int64_t>::min())},
      {"long max", Value(std::numeric_limits<std::int64_t>::max())},
      {"float", Value(3.25f)},
      {"float -0", Value(-0.0f)},
      {"float inf", Value(inf)},
      {"float -inf", Value(-inf)},
      {"float denormal", Value(std::numeric_limits<float>::denorm_min())},
      {"float NaN with payload", Value(std::bit_cast<float>(std::uint32_t{0x7fc12345}))},
      {"float negative NaN", Value(std::bit_cast<float>(std::uint32_t{0xffc00001}))},
      {"double", Value(1.0 / 3.0)},
      {"double lowest", Value(std::numeric_limits<double>::lowest())},
      {"double -inf", Value(-std::numeric_limits<double>::infinity())},
      {"double NaN with payload", Value(std::bit_cast<double>(std::uint64_t{0x7ff80000deadbeef}))},
      {"string empty", Value("")},
      {"string UTF-8", Value("Zombie \xF0\x9F\xA7\x9F \xE2\x80\x94 \xC3\x84rger")},
      {"string with NUL", Value(std::string("a\0b", 3))},
      {"bytes empty", Value(Bytes{})},
      {"bytes 0..255", Value(all)},
      {"vector2", Value(Vector2(1.5f, -2.0f))},
      {"vector3", Value(Vector3(1.0f, -2.0f, 3.5f))},
      {"quaternion", Value(Quaternion(0.5f, -0.25f, 0.125f, 0.75f))},
      {"array empty", Value(ValueArray{})},
      {"array nested",
       Value(ValueArray{Value(std::int32_t{1}),
                        Value(ValueArray{Value(std::int64_t{2}), Value(ValueArray{Value("deep")})}),
                        Value(ValueDict{}), Value()})},
      {"dict empty", Value(ValueDict{})},
      {"dict nested",
       Value(ValueDict{{"hp", Value(std::int32_t{100})},
                       {"pos", Value(Vector3(1.0f, 2.0f, 3.0f))},
                       {"inventory", Value(ValueDict{{"ammo", Value(std::uint8_t{30})},
                                                     {"tags", Value(ValueArray{Value("a"), Value()})}})},
                       {"", Value(true)}})},
      {"custom", Value(CustomValue{'Z', {1, 2, 3}})},
      {"custom empty payload", Value(CustomValue{0xFF, {}})},
  };
}

TEST(ValueWireTest, EveryKindComesBackWithItsKindAndExactBits) {
  for (const ValueCase& c : EveryKind()) {
    SCOPED_TRACE(c.name);
    Bytes wire = Encode(c.value);
    // WireSize works from the value and not from written bytes, so it has to be kept in step with
    // the writer; this catches a change made to only one of them.
    EXPECT_EQ(WireSize(c.value), wire.size());
    WireReader r(wire);
    Value back;
    ASSERT_TRUE(ReadValue(r, back)) << r.reason() << " " << r.detail();
    // A read that succeeds but leaves bytes behind would throw off whatever follows the value in a
    // message.
    EXPECT_TRUE(r.atEnd());
    // Checked apart from the bytes so that a mix-up between kinds, such as Int and Long, is
    // reported by name.
    EXPECT_EQ(back.kind(), c.value.kind());
    // Re-encoding compares bits, so NaN payloads and signed zeros count too.
    EXPECT_EQ(Encode(back), wire);
  }
}

TEST(ValueWireTest, EveryKindEqualsTheOriginalWhereEqualityIsDefined) {
  for (const ValueCase& c : EveryKind()) {
    // NaN compares unequal to itself, so these cases would fail here even after a perfect round
    // trip; the test above covers them through their bytes.
    if (std::string(c.name).find("NaN") != std::string::npos) continue;
    SCOPED_TRACE(c.name);
    Bytes wire = Encode(c.value);
    WireReader r(wire);
    Value back;
    ASSERT_TRUE(ReadValue(r, back));
    EXPECT_EQ(back, c.value);
  }
}

TEST(ValueWireTest, EveryProperPrefixOfAValueIsRefused) {
  for (const ValueCase& c : EveryKind()) {
    SCOPED_TRACE(c.name);
    Bytes wire = Encode(c.value);
    // Starts at the empty prefix and stops one byte short of the whole. Each value's encoding
    // tells the reader where it ends, through its tag, a count or a varint's last byte, so no
    // shorter piece may pass for a complete value.
    for (std::size_t n = 0; n < wire.size(); ++n) {
      WireReader r(std::span<const std::uint8_t>(wire.data(), n));
      Value back;
      EXPECT_FALSE(ReadValue(r, back)) << "prefix of " << n << " bytes";
      EXPECT_STRNE(r.reason(), "");
    }
  }
}

// The layout other implementations and the wire-format notes rely on.
TEST(ValueWireTest, EncodesTheDocumentedLayout) {
  // Integers are zigzagged, so small negative numbers stay short, then cut into 7-bit groups,
  // lowest first, with the top bit set on all but the last. 300 becomes 600, or 0x258: the low
  // seven bits 0x58 with the top bit give 0xD8, and 0x04 remains. The smallest int32 zigzags to
  // 2^32 - 1, which needs five bytes.
  struct Case {
    const char* name;
    Value value;
    // The tag byte comes first. Containers follow it with a count and then their items: {13, 2, 2,
    // 0} is an array of two, true and null, each being a tag alone. Dictionary keys are a length
    // and text without a tag of their own, since a key can only be a string.
    Bytes wire;
  } cases[] = {
      {"null", Value(), {0}},
      {"false", Value(false), {1}},
      {"true", Value(true), {2}},
      {"byte", Value(std::uint8_t{7}), {3, 7}},
      {"int 1 zigzags to 2", Value(std::int32_t{1}), {4, 2}},
      {"int -1 zigzags to 1", Value(std::int32_t{-1}), {4, 1}},
      {"int 300 in two varint bytes", Value(std::int32_t{300}), {4, 0xD8, 0x04}},
      {"int min in five", Value(std::numeric_limits<std::int32_t>::min()), {4, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {"long min in ten",
       Value(std::numeric_limits<std::int64_t>::min()),
       {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"float little-endian", Value(1.0f), {6, 0x00, 0x00, 0x80, 0x3F}},
      {"double little-endian", Value(1.0), {7, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"string length-prefixed", Value("hi"), {8, 2, 'h', 'i'}},
      {"bytes length-prefixed", Value(Bytes{9, 8}), {9, 2, 9, 8}},
      {"vector2 x then y", Value(Vector2(1.0f, -2.0f)), Cat({{10}, FloatLE(1.0f), FloatLE(-2.0f)})},
      {"quaternion x y z then w",
       Value(Quaternion(1.0f, 2.0f, 3.0f, 4.0f)),
       Cat({{12}, FloatLE(2.0f), FloatLE(3.0f), FloatLE(4.0f), FloatLE(1.0f)})},
      {"array", Value(ValueArray{Value(true), Value()}), {13, 2, 2, 0}},
      {"dict", Value(ValueDict{{"a", Value(std::uint8_t{1})}}), {14, 1, 1, 'a', 3, 1}},
      {"custom code then payload", Value(CustomValue{'Z', {9}}), {15, 'Z', 1, 9}},
  };
  for (const Case& c : cases) {
    // These bytes are a contract: a failure here means peers that speak the present layout would
    // misread the new one, even if the round trip tests still pass.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.value), c.wire);
  }
}

TEST(ValueWireTest, AStreamOfThreeBoolsAQuaternionAndAVector2FitsInAFewDozenBytes) {
  const Quaternion rotation(0.9f, 0.1f, 0.3f, 0.2f);
  const Vector2 aim(0.25f, -0.5f);
  // A bool lives in its tag, with no payload byte. The quaternion is a tag and four floats, 1 + 16
  // = 17, and the vector a tag and two floats, 1 + 8 = 9.
  EXPECT_EQ(WireSize(Value(true)), 1u);
  EXPECT_EQ(WireSize(Value(false)), 1u);
  EXPECT_EQ(WireSize(Value(rotation)), 17u);
  EXPECT_EQ(WireSize(Value(aim)), 9u);

  ValueArray stream{Value(true), Value(false), Value(true), Value(rotation), Value(aim)};
  // In the exact form the parts add up to 3 + 17 + 9 = 29 bytes, and the array's tag and count
  // make 31, just inside the bound.
  EXPECT_LE(WireSize(Value(stream)), 32u);
  // The whole packet a view sends at its serialization rate, framing included.
  PacketBuilder packet;
  // Adds what travels around the values: the operation, the body length, the tick and the view id.
  packet.Add(Op::Serialize, SerializeMsg{{ViewStream{1001, stream}}});
  EXPECT_LE(packet.size(), 40u);
}

// --- stream packing ---------------------------------------------------------------------

Bytes EncodeStream(const ValueArray& values) {
  Bytes out;
  WireWriter w(out);
  // WriteArray writes the count and the items but no array tag, so the result begins with the
  // count: a lone true is {1, 2}, where Encode of the same array would put 13 in front.
  WriteArray(w, values, Packing::Stream);
  return out;
}

// The reader is not told that the writer packed anything, because the packed forms have tags of
// their own. A failure is recorded and whatever was read is returned, which is why callers check
// the size before they index.
ValueArray DecodeArray(const Bytes& wire) {
  WireReader r(wire);
  ValueArray back;
  EXPECT_TRUE(ReadArray(r, back)) << r.reason() << " " << r.detail();
  EXPECT_TRUE(r.atEnd());
  return back;
}

// The angle between the rotations two quaternions stand for, in degrees, worked out in
// double from the relative rotation (acos of a float dot product cannot see 0.01 degrees).
double RotationDegrees(const Quaternion& a, const Quaternion& b) {
  // Widened to double before any arithmetic, so that the products below do not add float rounding
  // to the small error being measured.
  const double aw = a.w, ax = a.x, ay = a.y, az = a.z, bw = b.w, bx = b.x, by = b.y, bz = b.z;
  const double na = std::sqrt(aw * aw + ax * ax + ay * ay + az * az);
  const double nb = std::sqrt(bw * bw + bx * bx + by * by + bz * bz);
  // conj(a) * b
  const double w = aw * bw + ax * bx + ay * by + az * bz;
  const double x = aw * bx - ax * bw - ay * bz + az * by;
  const double y = aw * by - ay * bw - az * bx + ax * bz;
  const double z = aw * bz - az * bw - ax * by + ay * bx;
  // Uses atan2 of the vector part against the scalar part, which stays accurate for tiny angles.
  // The sign of w is dropped because q and -q stand for the same rotation, and a packed quaternion
  // may come back with its signs flipped.
  const double half = std::atan2(std::sqrt(x * x + y * y + z * z), std::fabs(w)) / (na * nb);
  // The scalar and vector parts hold the cosine and sine of half the angle, hence the doubling.
  // For a quarter turn both are 0.7071, atan2 gives 45 degrees, and the result is 90.
  return 2 * half * 180 / 3.14159265358979;
}

// A stream holds every kind: what packs exactly comes back bit for bit, vectors within
// kStreamVectorError a component, unit quaternions as the same rotation within
// kStreamRotationErrorDegrees; anything a packed form cannot hold travels as before.
TEST(StreamPackingTest, EveryKindComesBackExactlyOrWithinItsBound) {
  // Begins with the shared cases and adds values on both sides of each packing limit, so that
  // packed and exact forms are both taken.
  std::vector<ValueCase> cases = EveryKind();
  const float inf = std::numeric_limits<float>::infinity();
  cases.push_back({"whole float", Value(100.0f)});
  // The largest magnitude the whole-number form takes, 2^24 - 1. The next case, 2^24, is one past
  // it and travels as an ordinary float.
  cases.push_back({"whole float negative", Value(-16777215.0f)});
  cases.push_back({"float just past whole", Value(16777216.0f)});
  // Fixed point covers components below 16384, that is 2^24 steps of 1/1024, so 20000 makes the
  // whole vector travel as plain floats.
  cases.push_back({"vector3 far out", Value(Vector3(20000.0f, 0.0f, 1.0f))});
  cases.push_back({"vector3 not finite", Value(Vector3(inf, 0.0f, 1.0f))});
  cases.push_back({"vector2 stick", Value(Vector2(0.3f, -1.0f))});
  cases.push_back({"unit quaternion", Value(glm::normalize(Quaternion(0.9f, 0.1f, -0.3f, 0.2f)))});
  // The packed form leaves out the largest component and rebuilds it from the other three. Here
  // that is not w, and two components of opposite sign tie for the largest.
  cases.push_back({"unit quaternion, w smallest", Value(glm::normalize(Quaternion(-0.01f, 0.7f, -0.7f, 0.1f)))});
  // Has no length to normalize and stands for no rotation, so it cannot use the unit form and must
  // come back exactly.
  cases.push_back({"zero quaternion", Value(Quaternion(0.0f, 0.0f, 0.0f, 0.0f))});
  // A run holds at most five bools, so lengths 1 to 7 cover a lone bool, the full run and the
  // split into two. The number and the bool on either side check that a run ends where its array
  // does.
  for (int n = 1; n <= 7; ++n) {
    ValueArray bools;
    for (int i = 0; i < n; ++i) bools.emplace_back(i % 3 == 1);
    cases.push_back({"bools between other values",
                     Value(ValueArray{Value(std::int32_t{n}), Value(bools), Value(true)})});
  }
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The neighbours are bools on purpose. When the case is itself a bool, all four share one run;
    // otherwise the case splits them into a lone bool and a run of two, and both must land in the
    // right places.
    ValueArray sent{Value(false), c.value, Value(true), Value(true)};
    ValueArray back = DecodeArray(EncodeStream(sent));
    ASSERT_EQ(back.size(), sent.size());
    EXPECT_EQ(back[0], Value(false));
    EXPECT_EQ(back[2], Value(true));
    EXPECT_EQ(back[3], Value(true));
    const Value& got = back[1];
    ASSERT_EQ(got.kind(), c.value.kind());
    // The finiteness check sends the vector with an infinity on to the last branch, where it is
    // compared bit for bit; a difference of two infinities would be NaN and fail the bound.
    if (auto* v = c.value.get<Vector3>(); v && std::isfinite(v->x)) {
      for (int i = 0; i < 3; ++i) EXPECT_LE(std::fabs((*got.get<Vector3>())[i] - (*v)[i]), kStreamVectorError);
    } else if (auto* v2 = c.value.get<Vector2>()) {
      for (int i = 0; i < 2; ++i) EXPECT_LE(std::fabs((*got.get<Vector2>())[i] - (*v2)[i]), kStreamVectorError);
    } else if (auto* q = c.value.get<Quaternion>(); q && PacksAsUnitQuaternion(*q)) {
      // The packer's own predicate decides which bound applies, so a quaternion it declines is
      // held to exact equality below and not to the looser angle.
      EXPECT_LE(RotationDegrees(*got.get<Quaternion>(), *q), kStreamRotationErrorDegrees);
    } else {
      // Bit for bit, NaN payloads and signed zeros included.
      EXPECT_EQ(Encode(got), Encode(c.value));
    }
  }
}

// The bounds hold over the whole range, not just for friendly values, and a packed value
// read back and packed again gives the same bytes (a re-sent value does not drift).
TEST(StreamPackingTest, RoundingStaysWithinItsBoundEverywhere) {
  // A fixed seed keeps the sequence the same from run to run, so a failing round can be
  // reproduced.
  std::uint64_t seed = 0x9E3779B97F4A7C15;
  auto next = [&] {  // uniform in [-1, 1)
    seed = seed * 6364136223846793005 + 1442695040888963407;
    // The shift keeps the top 53 bits, as many as a double holds exactly. Dividing by 2^52 maps
    // them to 0 up to 2, and taking 1 away centres the range on zero.
    return static_cast<float>(static_cast<double>(seed >> 11) / 4503599627370496.0 - 1.0);
  };
  double worstAngle = 0, worstComponent = 0;
  for (int i = 0; i < 20000; ++i) {
    Quaternion q = glm::normalize(Quaternion(next(), next(), next(), next()));
    // Now and then two components nearly tie for the largest.
    if (i % 7 == 0) q = glm::normalize(Quaternion(0.6f, 0.6f + next() * 1e-4f, next() * 0.3f, 0.3f));
    // 16000 stays just inside the fixed-point limit of 16384, while 50 and 1 are everyday sizes,
    // so the error is measured at both ends of the range.
    float scale = i % 3 == 0 ? 16000.0f : (i % 3 == 1 ? 50.0f : 1.0f);
    Vector3 v(next() * scale, next() * scale, next() * scale);
    ValueArray sent{Value(q), Value(v)};
    Bytes wire = EncodeStream(sent);
    ValueArray back = DecodeArray(wire);
    ASSERT_EQ(back.size(), 2u);
    // Only the worst errors are kept and compared after the loop, which gives one message with the
    // real maximum and not thousands.
    worstAngle = std::max(worstAngle, RotationDegrees(*back[0].get<Quaternion>(), q));
    for (int k = 0; k < 3; ++k) {
      worstComponent = std::max(worstComponent, static_cast<double>(std::fabs((*back[1].get<Vector3>())[k] - v[k])));
    }
    ValueArray vectorOnly{back[1]};
    // Packs the vector that came back and the original separately; equal bytes mean that rounding
    // a value already rounded changes nothing.
    EXPECT_EQ(EncodeStream(vectorOnly), EncodeStream(ValueArray{Value(v)}));
  }
  EXPECT_LE(worstAngle, kStreamRotationErrorDegrees);
  EXPECT_LE(worstComponent, kStreamVectorError);
}

// The packed layout other implementations and the wire-format notes rely on.
TEST(StreamPackingTest, EncodesTheDocumentedLayout) {
  // The tags are taken from the enum, so this test pins the payload layout of the packed forms and
  // not the tag numbers.
  const std::uint8_t Run = T(WireTag::BoolRun), Whole = T(WireTag::WholeFloat),
                     UnitQ = T(WireTag::UnitQuaternion), Fixed3 = T(WireTag::FixedVector3),
                     Fixed2 = T(WireTag::FixedVector2);
  struct Case {
    const char* name;
    ValueArray values;
    // The first byte is the count of values. A run's byte has its length less two in the top three
    // bits and the bools below: 0x25 is 001 00101, three bools, true, false, true from bit 0 up.
    // In fixed point 1.0 is 1024 steps, zigzagged to 2048, or 0x80 0x10. The unit quaternion puts
    // the index of the dropped component in two bits and the other three in 15 bits each, lowest
    // first, so the 48th bit stays zero.
    Bytes wire;
  } cases[] = {
      {"one bool alone", {Value(true)}, {1, 2}},
      {"three bools share a byte, first in bit 0", {Value(true), Value(false), Value(true)}, {3, Run, 0x25}},
      {"six bools: a run of five, then one", ValueArray(6, Value(true)), {6, Run, 0x7f, 2}},
      {"a whole float as a zigzag varint", {Value(100.0f)}, {1, Whole, 0xc8, 0x01}},
      {"minus zero stays a float", {Value(-0.0f)}, Cat({{1, 6}, FloatLE(-0.0f)})},
      {"a vector3 in 1/1024 steps", {Value(Vector3(1.0f, -0.5f, 0.0f))}, {1, Fixed3, 0x80, 0x10, 0xff, 0x07, 0}},
      {"a vector2 in 1/1024 steps", {Value(Vector2(0.0f, 1.0f))}, {1, Fixed2, 0, 0x80, 0x10}},
      // w is the largest (index 3); x, y, z are 16383 each: 0.
      {"the identity rotation", {Value(Quaternion(1.0f, 0.0f, 0.0f, 0.0f))},
       {1, UnitQ, 0xff, 0xff, 0xfe, 0x7f, 0xff, 0x3f}},
      {"a quaternion far from unit length stays exact", {Value(Quaternion(2.0f, 0.0f, 0.0f, 0.0f))},
       Cat({{1, 12}, FloatLE(0.0f), FloatLE(0.0f), FloatLE(0.0f), FloatLE(2.0f)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeStream(c.values), c.wire);
  }
}

TEST(WireReaderTest, TheFirstFailureSticksAndLaterReadsYieldZeros) {
  // The third byte is left unread when Count fails, so the checks below can show that a failure
  // gives up the rest of the input as well.
  const Bytes wire{0x80, 0x05, 0x06};
  WireReader r(wire);
  r.Count(1, "items");  // 0x80 0x05 is 640, over the limit
  EXPECT_TRUE(r.failed());
  EXPECT_STREQ(r.reason(), "count over limit");
  EXPECT_EQ(r.detail(), "items");
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(r.U8(), 0);
  EXPECT_EQ(r.F32(), 0.0f);
  EXPECT_TRUE(r.String(10, "name").empty());
  // The first reason must win: what fails afterwards is usually a consequence, and reporting it
  // would hide the cause.
  r.Fail("something later");
  EXPECT_STREQ(r.reason(), "count over limit");
}

// --- the client's custom-type check ---------------------------------------------------------

struct Tag3 {
  std::uint8_t a = 0, b = 0, c = 0;
};
Bytes WriteTag3(const Tag3& t) { return {t.a, t.b, t.c}; }
// The size check is what refuses a short payload; returning no value is how a type's reader says
// that the bytes are not its own.
std::optional<Tag3> ReadTag3(std::span<const std::uint8_t> p) {
  if (p.size() != 3) return std::nullopt;
  return Tag3{p[0], p[1], p[2]};
}
struct OtherType {};
Bytes WriteOther(const OtherType&) { return {}; }
// Accepts any payload at all, so if OtherType ever took over the code, the short payload case
// below would be accepted and the test would fail.
std::optional<OtherType> ReadOther(std::span<const std::uint8_t>) { return OtherType{}; }

// An unusual code, so that other tests in the process registering their own types do not clash.
constexpr std::uint8_t kTag3Code = 0xE7;

TEST(CustomTypesTest, TheClientCheckAcceptsOnlyRegisteredCodesWithPayloadsTheirTypeReads) {
  ASSERT_TRUE(RegisterCustomType<Tag3>(kTag3Code, "Tag3", &WriteTag3, &ReadTag3));
  // Registering the same type under its code again counts as success, so the test can also be run
  // repeatedly in one process.
  EXPECT_TRUE(RegisterCustomType<Tag3>(kTag3Code, "Tag3", &WriteTag3, &ReadTag3));  // same type again
  // A code that is taken goes to no other type, and the earlier registration stays in force.
  EXPECT_FALSE(RegisterCustomType<OtherType>(kTag3Code, "Other", &WriteOther, &ReadOther));

  Value good = ToCustomValue(kTag3Code, Tag3{1, 2, 3}, &WriteTag3);
  struct Case {
    const char* name;
    Value value;
    bool accepted;
  } cases[] = {
      {"registered, well formed", good, true},
      {"registered, short payload", Value(CustomValue{kTag3Code, {1, 2}}), false},
      {"unregistered code", Value(CustomValue{static_cast<std::uint8_t>(kTag3Code + 1), {1, 2, 3}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes wire = Encode(c.value);
    WireReader r(wire);
    Value back;
    // The check is what makes a custom value's code matter: without one, ReadValue takes any code
    // and hands back its payload, as the shared cases do with 'Z'.
    EXPECT_EQ(ReadValue(r, back, {}, &custom_types::Accepts), c.accepted) << r.reason();
    if (!c.accepted) {
      EXPECT_STREQ(r.reason(), "unknown or malformed custom type");
    }
  }

  Tag3 out;
  EXPECT_TRUE(FromCustomValue(good, kTag3Code, out, &ReadTag3));
  EXPECT_EQ(out.c, 3);
  // A value of another kind is refused even though the number in it could be mistaken for a field.
  EXPECT_FALSE(FromCustomValue(Value(std::int32_t{3}), kTag3Code, out, &ReadTag3));
}

// --- messages ---------------------------------------------------------------------------------

InstantiateMsg Zombie(std::int32_t owner, std::vector<std::int32_t> views) {
  InstantiateMsg m;
  m.owner = owner;
  m.templateName = "Zombie";
  m.position = Vector3(-1.5f, 0.0f, 42.0f);
  // Not of unit length on purpose. ExpectSame compares with ==, so the rotation of an
  // instantiation has to travel exactly, without being normalized or packed.
  m.rotation = Quaternion(0.7f, 0.1f, -0.2f, 0.3f);
  m.viewIds = std::move(views);
  return m;
}

RoomJoinedMsg BusyRoomJoined() {
  RoomJoinedMsg m;
  m.name = "Crypt \xE2\x80\x94 north";
  m.maxPlayers = 16;
  // Open and visible differ here, as do the local and master actors below, so a reader that
  // swapped two neighbouring fields would be caught.
  m.open = false;
  m.visible = true;
  m.streamRate = 30;
  m.localActor = 3;
  m.masterActor = 1;
  m.props = {{"Map", Value("Crypt")}, {"Wave", Value(std::int32_t{7})},
             {"Spawns", Value(ValueArray{Value(Vector3(1.0f, 2.0f, 3.0f)), Value(Vector3(4.0f, 5.0f, 6.0f))})}};
  m.lobbyKeys = {"Map", "Wave"};
  // The players differ in shape: one with properties, one inactive with none, and one whose
  // properties hold a custom value and a fraction.
  m.players = {{1, "Ada", {{"Team", Value(std::uint8_t{1})}}, false},
               {2, "Bo", {}, true},
               {3, "Cy", {{"Skin", Value(CustomValue{'S', {4, 2}})}, {"Hp", Value(99.5f)}}, false}};
  m.scene = "Crypt";
  m.instantiations = {Zombie(1, {1001, 1002, 1003}), Zombie(2, {2001})};
  return m;
}

CreateRoomMsg BusyCreateRoom() {
  CreateRoomMsg m;
  m.name = "Lab";
  m.maxPlayers = 255;
  m.open = false;
  m.visible = false;
  m.playerTtlMs = std::numeric_limits<std::uint32_t>::max();
  m.streamRate = 20;
  // The seed lies below the int32 range, so it survives only if the Long kind keeps all its 64
  // bits.
  m.props = {{"Mode", Value("Infection")}, {"Seed", Value(std::int64_t{-9000000000})}};
  m.lobbyKeys = {"Mode"};
  m.playerProps = {{"Team", Value(std::uint8_t{2})}};
  return m;
}

RpcMsg BusyRpc() {
  return RpcMsg{1002, "TakeDamage", RpcTarget::Player, 4,
                {Value(std::int32_t{-25}), Value(0.5f), Value(Vector3(0.0f, 1.0f, 0.0f)), Value("claw"),
                 Value(CustomValue{'Z', {1}}), Value(ValueArray{Value(true)})}};
}

SerializeEventMsg BusySerializeEvent() {
  // Streams are packed with rounding, yet the test compares with ==, so the values are ones that
  // pack without loss: whole numbers and the identity rotation. The time, 13035 ms, is under the
  // 16-bit wrap and needs no unwrapping. The view ids step down to 5 and up again, and the last
  // view has no values.
  return SerializeEventMsg{
      2, 13'035'000,  // relay times travel as 16 bits of milliseconds
      {ViewStream{2001, {Value(Vector3(1.0f, 2.0f, 3.0f)), Value(Quaternion(1.0f, 0.0f, 0.0f, 0.0f))}},
       ViewStream{5, {Value(true), Value(false), Value(std::int32_t{3})}}, ViewStream{2002, {}}}};
}

RoomListMsg BusyRoomList() {
  // The second room is empty in each field, which checks that nothing is taken as missing because
  // it is zero or blank.
  return RoomListMsg{{RoomListEntry{"Crypt", {{"Map", Value("Crypt")}}, 3, 16, false},
                      RoomListEntry{"", {}, 0, 0, true}}};
}

void ExpectSame(const InstantiateMsg& a, const InstantiateMsg& b) {
  EXPECT_EQ(a.owner, b.owner);
  EXPECT_EQ(a.templateName, b.templateName);
  EXPECT_EQ(a.position, b.position);
  EXPECT_EQ(a.rotation, b.rotation);
  EXPECT_EQ(a.viewIds, b.viewIds);
}

void ExpectSame(const RoomJoinedMsg& a, const RoomJoinedMsg& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.maxPlayers, b.maxPlayers);
  EXPECT_EQ(a.open, b.open);
  EXPECT_EQ(a.visible, b.visible);
  EXPECT_EQ(a.streamRate, b.streamRate);
  EXPECT_EQ(a.localActor, b.localActor);
  EXPECT_EQ(a.masterActor, b.masterActor);
  EXPECT_EQ(a.props, b.props);
  EXPECT_EQ(a.lobbyKeys, b.lobbyKeys);
  // A fatal assertion only returns from this helper, but that is enough to keep the loop from
  // indexing past the shorter list.
  ASSERT_EQ(a.players.size(), b.players.size());
  for (std::size_t i = 0; i < a.players.size(); ++i) {
    EXPECT_EQ(a.players[i].actor, b.players[i].actor);
    EXPECT_EQ(a.players[i].nickname, b.players[i].nickname);
    EXPECT_EQ(a.players[i].props, b.players[i].props);
    EXPECT_EQ(a.players[i].inactive, b.players[i].inactive);
  }
  EXPECT_EQ(a.scene, b.scene);
  ASSERT_EQ(a.instantiations.size(), b.instantiations.size());
  // Picks the InstantiateMsg overload, so a field added to that message needs a check in one place
  // only.
  for (std::size_t i = 0; i < a.instantiations.size(); ++i) ExpectSame(a.instantiations[i], b.instantiations[i]);
}

void ExpectSame(const CreateRoomMsg& a, const CreateRoomMsg& b) {
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.maxPlayers, b.maxPlayers);
  EXPECT_EQ(a.open, b.open);
  EXPECT_EQ(a.visible, b.visible);
  EXPECT_EQ(a.playerTtlMs, b.playerTtlMs);
  EXPECT_EQ(a.streamRate, b.streamRate);
  EXPECT_EQ(a.props, b.props);
  EXPECT_EQ(a.lobbyKeys, b.lobbyKeys);
  EXPECT_EQ(a.playerProps, b.playerProps);
}

void ExpectSame(const RpcMsg& a, const RpcMsg& b) {
  EXPECT_EQ(a.view, b.view);
  EXPECT_EQ(a.method, b.method);
  EXPECT_EQ(a.target, b.target);
  EXPECT_EQ(a.targetActor, b.targetActor);
  EXPECT_EQ(a.args, b.args);
}

void ExpectSame(const SerializeEventMsg& a, const SerializeEventMsg& b) {
  EXPECT_EQ(a.sender, b.sender);
  EXPECT_EQ(a.serverTimeUs, b.serverTimeUs);
  ASSERT_EQ(a.views.size(), b.views.size());
  for (std::size_t i = 0; i < a.views.size(); ++i) {
    EXPECT_EQ(a.views[i].view, b.views[i].view);
    EXPECT_EQ(a.views[i].values, b.views[i].values);
  }
}

void ExpectSame(const RoomListMsg& a, const RoomListMsg& b) { EXPECT_EQ(a.rooms, b.rooms); }

struct Framed {
  std::uint8_t op;
  // A copy of the bytes, so the messages can be decoded after the walk over the packet has ended.
  Bytes body;
};

std::vector<Framed> Split(std::span<const std::uint8_t> packet, std::string* fault = nullptr,
                          std::size_t maxMessages = 64) {
  std::vector<Framed> out;
  // The callback runs once for each whole message, and the returned text is empty when the packet
  // ended properly. Messages before a fault have been handed out by then, so the caller gets both
  // them and the reason.
  std::string f = ForEachMessage(packet, maxMessages, [&](std::uint8_t op, WireReader& body) {
    auto rest = body.Take(body.remaining(), "body");
    out.push_back({op, Bytes(rest.begin(), rest.end())});
  });
  if (fault) *fault = f;
  return out;
}

template <class M>
void ExpectBodyReadsBack(const Framed& framed, Op op, const M& sent) {
  SCOPED_TRACE(OpName(op));
  EXPECT_EQ(framed.op, static_cast<std::uint8_t>(op));
  WireReader r(framed.body);
  M back;
  // ReadBody also refuses bytes left over after the message, so a pass means that the writer and
  // the reader agree on the whole body.
  ASSERT_TRUE(ReadBody(r, back, DecodeContext{})) << r.reason() << " " << r.detail();
  ExpectSame(back, sent);
}

// A Serialize's view ids count from its sender's first, which the server knows from the
// connection: its own views cost a byte or two, a scene view of the master's comes back
// as itself, and an id that would leave the 32-bit range names no view.
TEST(MessagesTest, SerializeViewIdsCountFromTheSendersFirst) {
  struct Case {
    std::int32_t actor;
    std::vector<std::int32_t> views;
    // A zigzag varint holds steps from -64 to 63 in one byte and from -8192 to 8191 in two. Actor
    // 3's view 3001 is close to its first id and takes one; view 5 lies about a thousand below
    // actor 1's ids, and 255999 about a thousand above actor 255's first, so each takes two.
    std::size_t firstIdBytes;
  } cases[] = {{3, {3001, 3002}, 1}, {1, {5, 1001}, 2}, {255, {255999}, 2}};
  for (const Case& c : cases) {
    SerializeMsg sent;
    sent.actor = c.actor;
    for (std::int32_t v : c.views) sent.views.push_back(ViewStream{v, {Value(true)}});
    Bytes body;
    WireWriter w(body);
    sent.Write(w);
    WireReader r(body);
    SerializeMsg back;
    ASSERT_TRUE(back.Read(r, DecodeContext{})) << r.reason();
    // The actor is not in the body, so after Read the ids are still relative; they become real
    // view ids only once the sender is supplied here.
    ASSERT_TRUE(back.WithSender(c.actor));
    ASSERT_EQ(back.views.size(), c.views.size());
    for (std::size_t i = 0; i < c.views.size(); ++i) EXPECT_EQ(back.views[i].view, c.views[i]);
    // the tick, then the first id's step
    WireReader step(std::span<const std::uint8_t>(body).subspan(1));
    // Read only to move the reader past the step, so that position gives the number of bytes the
    // step took.
    step.VarI64();
    EXPECT_EQ(step.position(), c.firstIdBytes) << "actor " << c.actor;
  }
  // Adding actor 1's first id to the largest int32 would overflow. The message is reported as bad,
  // and the id becomes 0 instead of wrapping round to some other view.
  SerializeMsg far;
  far.views.push_back(ViewStream{std::numeric_limits<std::int32_t>::max(), {}});
  EXPECT_FALSE(far.WithSender(1));
  EXPECT_EQ(far.views[0].view, 0);
}

// A relayed stream's time is the low 16 bits of the server's milliseconds; a receiver whose
// clock is within half the wrap of the server's gets the whole time back, across a wrap
// too, to the millisecond.
TEST(MessagesTest, RelayTimesComeBackWholeNearTheReceiversClock) {
  constexpr std::int64_t kWrapUs = kRelayTimeWrapMs * 1000;
  struct Case {
    // Of the times that share the same low 16 bits, the one nearest to this clock is chosen. In
    // the last case 987,654,321 ms travels as 26,801; the receiver is 25 s ahead, less than half
    // of the 65.536 s wrap, so the right multiple is still the nearest.
    std::int64_t sentUs, receiverNowUs;
  } cases[] = {
      {13'035'000, 13'100'000},                   // received 65 ms later
      {13'035'000, 13'035'000},                   // at once
      {13'035'000, 12'900'000},                   // a receiver whose clock runs a little behind
      {kWrapUs - 20'000, kWrapUs + 30'000},       // sent just before a wrap, read just after
      {5 * kWrapUs + 10'000, 5 * kWrapUs - 5'000},  // sent just after, by a clock still before it
      {987'654'321'000, 987'654'321'000 + 25'000'000},  // a long-running server, 25 s late
  };
  for (const Case& c : cases) {
    // The times in the table are whole milliseconds, since anything finer is lost on the wire and
    // could not compare equal.
    SerializeEventMsg sent{2, c.sentUs, {}, 7};
    SerializeEventMsg back;
    Bytes body = Body(sent);
    WireReader r(body);
    ASSERT_TRUE(ReadBody(r, back, DecodeContext{})) << r.reason();
    EXPECT_EQ(UnwrapRelayTimeUs(back.serverTimeUs, c.receiverNowUs), c.sentUs)
        << c.sentUs << " read at " << c.receiverNowUs;
  }
  // sender 2, the time's two bytes, the tick
  EXPECT_EQ(Body(SerializeEventMsg{2, 987'654'321'000, {}, 7}).size(), 4u);
}

TEST(MessagesTest, TheBusiestMessagesComeBackFieldForFieldFromOnePacket) {
  const RoomJoinedMsg joined = BusyRoomJoined();
  const CreateRoomMsg create = BusyCreateRoom();
  const RpcMsg rpc = BusyRpc();
  const SerializeEventMsg stream = BusySerializeEvent();
  const RoomListMsg list = BusyRoomList();
  PacketBuilder b;
  b.Add(Op::RoomJoined, joined);
  b.Add(Op::CreateRoom, create);
  b.Add(Op::Rpc, rpc);
  b.Add(Op::SerializeEvent, stream);
  b.Add(Op::RoomList, list);
  b.Add(Op::LobbyJoined, EmptyMsg{});

  // Starts with a text no packet produces, so the check for an empty fault proves that Split
  // really wrote its result.
  std::string fault = "unset";
  std::vector<Framed> got = Split(b.bytes(), &fault);
  EXPECT_EQ(fault, "");
  ASSERT_EQ(got.size(), 6u);
  ExpectBodyReadsBack(got[0], Op::RoomJoined, joined);
  ExpectBodyReadsBack(got[1], Op::CreateRoom, create);
  ExpectBodyReadsBack(got[2], Op::Rpc, rpc);
  ExpectBodyReadsBack(got[3], Op::SerializeEvent, stream);
  ExpectBodyReadsBack(got[4], Op::RoomList, list);
  EXPECT_EQ(got[5].op, static_cast<std::uint8_t>(Op::LobbyJoined));
  // A message without fields still has its frame, and an empty body must not be skipped or take
  // bytes from a neighbour.
  EXPECT_TRUE(got[5].body.empty());
}

template <class M>
void ExpectEveryPrefixRefused(const char* name, const M& m) {
  SCOPED_TRACE(name);
  Bytes body = Body(m);
  // Works for bodies whose parts all have a count or a fixed place, where a cut leaves some field
  // incomplete. Stream messages run to the end of the body and need the helper below.
  for (std::size_t n = 0; n < body.size(); ++n) {
    WireReader r(std::span<const std::uint8_t>(body.data(), n));
    M back;
    EXPECT_FALSE(ReadBody(r, back, DecodeContext{})) << "prefix of " << n << " of " << body.size();
    EXPECT_STRNE(r.reason(), "");
  }
}

// A stream message's views run to the end of its body: cut between two views it is the
// same message with the views before the cut; cut anywhere else it is refused.
void ExpectEveryPrefixRefusedOrFewerViews(const SerializeEventMsg& m) {
  SCOPED_TRACE("SerializeEvent");
  Bytes body = Body(m);
  std::size_t whole = 0;
  for (std::size_t n = 0; n < body.size(); ++n) {
    WireReader r(std::span<const std::uint8_t>(body.data(), n));
    SerializeEventMsg back;
    if (!ReadBody(r, back, DecodeContext{})) {
      // A cut in the middle of a view must be refused with a reason, while cuts on a view's edge
      // go on to the checks below.
      EXPECT_STRNE(r.reason(), "");
      continue;
    }
    ASSERT_LT(back.views.size(), m.views.size()) << "prefix of " << n;
    EXPECT_EQ(back.sender, m.sender);
    for (std::size_t i = 0; i < back.views.size(); ++i) {
      EXPECT_EQ(back.views[i].view, m.views[i].view);
      EXPECT_EQ(back.views[i].values, m.views[i].values);
    }
    ++whole;
  }
  // The header alone, then after each view but the last.
  EXPECT_EQ(whole, m.views.size());
}

TEST(MessagesTest, ABodyCutShortAtAnyByteIsRefused) {
  ExpectEveryPrefixRefused("RoomJoined", BusyRoomJoined());
  ExpectEveryPrefixRefused("CreateRoom", BusyCreateRoom());
  ExpectEveryPrefixRefused("Rpc", BusyRpc());
  ExpectEveryPrefixRefusedOrFewerViews(BusySerializeEvent());
  ExpectEveryPrefixRefused("RoomList", BusyRoomList());
  ExpectEveryPrefixRefused("Hello", HelloMsg{kProtocolVersion, "1.0", "Ada"});
  ExpectEveryPrefixRefused("PlayerJoined", PlayerJoinedMsg{{4, "Di", {{"Team", Value(std::uint8_t{1})}}, false}});
}

// A packet cut anywhere hands out only whole messages, and reports a fault unless the
// cut falls between two messages.
TEST(MessagesTest, APacketCutShortHandsOutOnlyWholeMessages) {
  PacketBuilder b;
  b.Add(Op::Rpc, BusyRpc());
  // The cuts that fall between messages: zero, and the size after each of the first two. The full
  // size is not listed because the loop stops one byte short of it.
  std::set<std::size_t> boundaries{0, b.size()};
  b.Add(Op::SerializeEvent, BusySerializeEvent());
  boundaries.insert(b.size());
  b.Add(Op::RoomJoined, BusyRoomJoined());
  const Bytes packet = b.bytes();

  for (std::size_t n = 0; n < packet.size(); ++n) {
    SCOPED_TRACE("cut after " + std::to_string(n) + " bytes");
    std::string fault;
    std::vector<Framed> got = Split(std::span<const std::uint8_t>(packet.data(), n), &fault);
    EXPECT_EQ(fault.empty(), boundaries.count(n) == 1) << fault;
    for (const Framed& f : got) {
      // Stays false for any other operation, so a RoomJoined handed out from a cut packet, in
      // which it can never be whole, fails the test.
      bool decoded = false;
      WireReader r(f.body);
      if (f.op == static_cast<std::uint8_t>(Op::Rpc)) {
        RpcMsg m;
        decoded = ReadBody(r, m, DecodeContext{});
      } else if (f.op == static_cast<std::uint8_t>(Op::SerializeEvent)) {
        SerializeEventMsg m;
        decoded = ReadBody(r, m, DecodeContext{});
      }
      EXPECT_TRUE(decoded) << "op " << int(f.op) << ": " << r.reason();
    }
  }
}

// --- hostile input ------------------------------------------------------------------------------

bool AcceptsOnlyZWithThreeBytes(std::uint8_t code, std::span<const std::uint8_t> payload) {
  // A check that needs no registered types, so these cases depend on nothing registered elsewhere
  // in the process. It separates a wrong code from a right code with a wrong size, though both
  // lead to the same reason.
  return code == 'Z' && payload.size() == 3;
}

using Decode = std::function<bool(WireReader&)>;

Decode AsValue(ValueLimits limits = {}, CustomCheck check = nullptr) {
  // The limits and the check are captured by value because the returned function is stored in the
  // table and runs long after this call.
  return [limits, check](WireReader& r) {
    Value v;
    return ReadValue(r, v, limits, check);
  };
}

template <class M>
Decode AsBody(DecodeContext context = {}) {
  return [context](WireReader& r) {
    M m;
    return ReadBody(r, m, context);
  };
}

TEST(HostileInputTest, MalformedValuesAndBodiesAreRefusedWithAReason) {
  const std::uint8_t Int = T(WireTag::Int), Arr = T(WireTag::Array), Dict = T(WireTag::Dict),
                     Str = T(WireTag::String), Blob = T(WireTag::ByteArray), Custom = T(WireTag::Custom);
  const std::uint64_t huge = std::uint64_t{1} << 61;
  // With the configured limits lifted, only the comparison of a count with the bytes that remain
  // can refuse a huge one, and it has to do so before any memory is reserved.
  ValueLimits unlimited;
  unlimited.maxCount = std::numeric_limits<std::size_t>::max();
  unlimited.maxBlob = std::numeric_limits<std::size_t>::max();
  DecodeContext manyItems;
  manyItems.maxItems = std::numeric_limits<std::size_t>::max();
  // Five bytes that are all present are refused under this limit, so the refusal comes from the
  // limit and not from truncation.
  ValueLimits tinyBlobs;
  tinyBlobs.maxBlob = 4;

  struct Case {
    const char* name;
    // The integers sit one step outside their range: 2^32 unzigzags to 2^31, one above the largest
    // int32, and 2^32 + 1 to one below the smallest. The count of 4000 is within the default limit
    // but has three bytes behind it, while 5000 is over the limit, so the two array cases reach
    // different checks.
    Bytes wire;
    Decode decode;
    const char* reason;
    // Left null where only the reason matters, and then not compared. For custom values it is the
    // code in decimal: 81 is 'Q' and 90 is 'Z'.
    const char* detail = nullptr;
  } cases[] = {
      {"unknown value tag", {24}, AsValue(), "unknown value type", "24"},
      {"a value reference outside a stream write", {Arr, 2, 2, T(WireTag::SameAs), 1}, AsValue(),
       "value reference outside a stream write"},
      // Serialize bodies: tick 0, a view (2001), then the view's head and values.
      {"a value naming one before the first", {0, 0xa2, 0x1f, 4, 2, T(WireTag::SameAs), 2},
       AsBody<SerializeMsg>(), "stream value names a value before the first"},
      {"a value naming itself", {0, 0xa2, 0x1f, 4, 2, T(WireTag::SameAs), 0}, AsBody<SerializeMsg>(),
       "stream value names no earlier value"},
      {"a full write standing on an earlier write", {0, 0xa2, 0x1f, 2, T(WireTag::RecentSteps), 0x20, 0},
       AsBody<SerializeMsg>(), "a full write's value stands on an earlier write"},
      // delta over 2 values, the second changed: 3 steps of 2 bits, with a stray bit above them
      {"recent steps with a stray bit", {0, 0xa2, 0x1f, 5, 2, T(WireTag::RecentSteps), 0x21, 0xc0},
       AsBody<SerializeMsg>(), "bad recent steps"},
      {"recent steps of a rotation with 16 bits", {0, 0xa2, 0x1f, 5, 2, T(WireTag::RecentSteps), 0x6f},
       AsBody<SerializeMsg>(), "bad recent steps"},
      {"bool run outside an array", {T(WireTag::BoolRun), 0x00}, AsValue(), "bool run outside an array"},
      {"bool run of six", {Arr, 6, T(WireTag::BoolRun), 0x80}, AsValue(), "bad bool run"},
      {"bool run with a stray bit", {Arr, 2, T(WireTag::BoolRun), 0x04}, AsValue(), "bad bool run"},
      {"bool run longer than its array", {Arr, 2, T(WireTag::BoolRun), 0x20, 0}, AsValue(),
       "bool run longer than its array"},
      {"bool run cut short", {Arr, 2, T(WireTag::BoolRun)}, AsValue(), "truncated"},
      {"unit quaternion with the top bit set", {T(WireTag::UnitQuaternion), 0, 0, 0, 0, 0, 0x80}, AsValue(),
       "bad unit quaternion"},
      {"unit quaternion cut short", {T(WireTag::UnitQuaternion), 0, 0, 0}, AsValue(), "truncated",
       "unit quaternion"},
      {"fixed-point component out of range", Cat({{T(WireTag::FixedVector2), 0}, Varint(std::uint64_t{1} << 25)}),
       AsValue(), "fixed-point value out of range"},
      {"whole float out of range", Cat({{T(WireTag::WholeFloat)}, Varint(std::uint64_t{1} << 25)}), AsValue(),
       "whole float out of range"},
      // tick, view 2001 with no values, then a view a step of -2^63 on
      {"a view id step past int32", Cat({{0, 0xa2, 0x1f, 0}, Varint(~std::uint64_t{0})}), AsBody<SerializeMsg>(),
       "view id out of range"},
      {"unknown value tag 255", {255, 0}, AsValue(), "unknown value type", "255"},
      {"int32 above range", Cat({{Int}, Varint(std::uint64_t{1} << 32)}), AsValue(), "int32 out of range"},
      {"int32 below range", Cat({{Int}, Varint((std::uint64_t{1} << 32) + 1)}), AsValue(), "int32 out of range"},
      {"array count beyond the bytes", Cat({{Arr}, Varint(4000), {0, 0, 0}}), AsValue(),
       "count larger than the message", "array"},
      {"array count over the limit", Cat({{Arr}, Varint(5000)}), AsValue(), "count over limit", "array"},
      // Were the count trusted, reserving 2^61 values would abort the test.
      {"astronomical array count", Cat({{Arr}, Varint(huge), {0}}), AsValue(unlimited),
       "count larger than the message", "array"},
      {"astronomical dictionary count", Cat({{Dict}, Varint(huge), {1, 'k', 0}}), AsValue(unlimited),
       "count larger than the message", "dictionary"},
      {"astronomical byte array", Cat({{Blob}, Varint(huge), {1, 2}}), AsValue(unlimited), "truncated", "byte array"},
      {"string over the limit", Cat({{Str}, Varint(32 * 1024 + 1), Bytes(32 * 1024 + 1, 'x')}), AsValue(),
       "count over limit", "string"},
      {"string longer than the message", {Str, 5, 'a', 'b'}, AsValue(), "truncated", "string"},
      {"byte array over the limit", {Blob, 5, 1, 2, 3, 4, 5}, AsValue(tinyBlobs), "count over limit", "byte array"},
      {"10,000 nested arrays", Cat({Repeat({Arr, 1}, 10000), {0}}), AsValue(), "nested too deeply"},
      {"10,000 nested dictionaries", Cat({Repeat({Dict, 1, 1, 'k'}, 10000), {0}}), AsValue(), "nested too deeply"},
      {"varint longer than 10 bytes", Cat({{T(WireTag::Long)}, Bytes(10, 0x80), {0x01}}), AsValue(),
       "varint longer than 10 bytes"},
      {"varint beyond 64 bits", Cat({{T(WireTag::Long)}, Bytes(9, 0xff), {0x7f}}), AsValue(),
       "varint beyond 64 bits"},
      {"varint cut short", {Int, 0x80}, AsValue(), "truncated varint"},
      {"float cut short", {T(WireTag::Float), 0, 0}, AsValue(), "truncated", "float"},
      {"duplicate dictionary key", {Dict, 2, 1, 'a', 0, 1, 'a', 2}, AsValue(), "duplicate dictionary key"},
      {"unknown custom code", {Custom, 'Q', 3, 1, 2, 3}, AsValue({}, &AcceptsOnlyZWithThreeBytes),
       "unknown or malformed custom type", "81"},
      {"malformed custom payload", {Custom, 'Z', 2, 1, 2}, AsValue({}, &AcceptsOnlyZWithThreeBytes),
       "unknown or malformed custom type", "90"},
      {"custom payload cut short", {Custom, 'Z', 3, 1}, AsValue(), "truncated", "custom payload"},
      {"bad boolean", {2}, AsBody<LeaveRoomMsg>(), "bad boolean"},
      // actor 1, empty nickname, no properties, inactive 7
      {"bad boolean inside a player", {2, 0, 0, 7}, AsBody<PlayerJoinedMsg>(), "bad boolean"},
      // view 1, "Fire", target 4, target actor 0, no arguments
      {"bad remote-call target", {2, 4, 'F', 'i', 'r', 'e', 4, 0, 0}, AsBody<RpcMsg>(), "bad remote-call target"},
      {"actor out of int32 range", Varint(std::uint64_t{1} << 32), AsBody<ActorMsg>(), "int32 out of range"},
      {"bytes after the body", {2, 0}, AsBody<ActorMsg>(), "bytes left over after the message"},
      {"bytes after an empty body", {0}, AsBody<EmptyMsg>(), "bytes left over after the message"},
      {"nickname over the name limit", Cat({{2}, Varint(257), Bytes(257, 'n')}), AsBody<NicknameMsg>(),
       "count over limit", "nickname"},
      {"astronomical room count", Varint(huge), AsBody<RoomListMsg>(manyItems), "count larger than the message",
       "rooms"},
      // owner, empty template name, position and rotation, then the count
      {"astronomical view id count", Cat({{0, 0}, Bytes(28, 0), Varint(huge)}), AsBody<InstantiateMsg>(manyItems),
       "count larger than the message", "view ids"},
      // empty name, max players, open, visible, stream rate, actors, no properties or lobby
      // keys, then the count
      {"too many players", Cat({{0, 0, 1, 1, 10, 0, 0, 0, 0}, Varint(1025)}), AsBody<RoomJoinedMsg>(),
       "count over limit", "players"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireReader r(c.wire);
    EXPECT_FALSE(c.decode(r));
    // Checked beside the result, because a decoder that returned false without marking the reader
    // would leave the caller with no reason to report.
    EXPECT_TRUE(r.failed());
    EXPECT_STREQ(r.reason(), c.reason);
    if (c.detail) {
      EXPECT_EQ(r.detail(), c.detail);
    }
  }
}

TEST(HostileInputTest, BadFramingStopsThePacketAtTheFault) {
  const std::uint8_t rpc = static_cast<std::uint8_t>(Op::Rpc);
  PacketBuilder good;
  good.Add(Op::Destroy, ViewMsg{1001});
  const Bytes whole = good.bytes();

  struct Case {
    const char* name;
    Bytes packet;
    std::size_t maxMessages;
    const char* fault;
    // Messages ahead of the fault are still delivered, so the broken packets give 1, for the good
    // message in front. Five messages against a limit of four give 4 and a fault, while exactly
    // four pass without one.
    std::size_t handedOut;
  } cases[] = {
      {"body length past the end", Cat({whole, {rpc, 6, 1, 2}}), 64, "bad framing: truncated", 1},
      {"body length varint cut short", Cat({whole, {rpc, 0x80}}), 64, "bad framing: truncated varint", 1},
      {"operation without a length", Cat({whole, {rpc}}), 64, "bad framing: truncated varint", 1},
      {"astronomical body length", Cat({whole, {rpc}, Varint(std::uint64_t{1} << 62)}), 64,
       "bad framing: count over limit", 1},
      {"too many messages", Repeat(whole, 5), 4, "too many messages in one packet", 4},
      {"as many messages as allowed", Repeat(whole, 4), 4, "", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string fault;
    std::vector<Framed> got = Split(c.packet, &fault, c.maxMessages);
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(got.size(), c.handedOut);
    // What was handed out must be the intact first message, with none of the broken bytes behind
    // it mixed in.
    for (const Framed& f : got) EXPECT_EQ(f.body, Body(ViewMsg{1001}));
  }
}

}  // namespace
}  // namespace hf::net
