/*
 * Writes engine values as a tag byte and a payload, and reads them back under limits. Exact
 * packing keeps floats as they are; stream packing trades precision for size. WriteStreamValues
 * also weighs a value's own packing against low step bits relative to recent writes and references
 * to earlier slots. Decoder turns those two into null placeholders with a StreamRef each;
 * ResolveRecentRef has to fill in the first kind before ResolveStreamRefs handles the second,
 * which may name slots of the first. Both ends derive steps with the same functions, so their
 * rounding and ranges must change together.
 */
#include "net/codec/ValueWire.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace hf::net {
namespace {

void Tag(WireWriter& w, WireTag t) { w.U8(static_cast<std::uint8_t>(t)); }

// Packed forms. Fixed-point and whole-number values stay below 2^24 so that a float
// holds them exactly: a relayed or re-sent value packs to the same bytes again.
constexpr float kFixedLimit = 16777216.0f;  // 2^24
constexpr std::int64_t kFixedLimitInt = 16777216;
constexpr int kBoolRunMax = 5;
constexpr float kHalfRange = 0.70710678f;  // a unit quaternion's three smaller components
constexpr float kQuatSteps = 16383;        // each side of 0, which stays exact: 15 bits

// The limit is exclusive: 16383.5 becomes 16776704 steps and fits, while 16384 reaches 2^24 and
// goes out as plain floats.
bool FitsFixed(float c) { return std::isfinite(c) && std::fabs(c * kFixedPointScale) < kFixedLimit; }

// Negative zero is refused because the integer 0 sent in its place would lose the sign.
bool IsWholeFloat(float v) {
  return std::isfinite(v) && std::fabs(v) < kFixedLimit && v == std::trunc(v) &&
         !(v == 0 && std::signbit(v));
}

// 1.5 goes out as 1536, and detail finer than 1/1024 is rounded away. Callers test FitsFixed
// first, since lround has no useful result for NaN or for numbers beyond a long.
void Fixed(WireWriter& w, float c) { w.VarI64(std::lround(c * kFixedPointScale)); }

float Fixed(WireReader& r) {
  std::int64_t k = r.VarI64();
  if (k <= -kFixedLimitInt || k >= kFixedLimitInt) r.Fail("fixed-point value out of range");
  return r.ok() ? static_cast<float>(k) / kFixedPointScale : 0.0f;
}

// Smallest three: the index of the largest component (made positive, which names the same
// rotation), then the other three in x, y, z, w order, each in 15 bits over +-1/sqrt(2)
// (16383 is 0, so axis-aligned rotations come back exactly).
std::uint64_t UnitQuaternionBits(engine::Quaternion q) {
  // The length cannot be zero here: callers go through PacksAsUnitQuaternion first, which keeps it
  // within 0.001 of 1.
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  float c[4] = {q.x / n, q.y / n, q.z / n, q.w / n};
  int big = 0;
  for (int i = 1; i < 4; ++i) {
    // On a tie the lower index wins. The identity rotation gives index 3 (w) and step 16383 for x,
    // y and z.
    if (std::fabs(c[i]) > std::fabs(c[big])) big = i;
  }
  float sign = c[big] < 0 ? -1.0f : 1.0f;
  std::uint64_t bits = static_cast<std::uint64_t>(big);
  int shift = 2;
  for (int i = 0; i < 4; ++i) {
    if (i == big) continue;
    float v = std::clamp(c[i] * sign, -kHalfRange, kHalfRange);
    // Steps run from 0 to 32766, which fits 15 bits; two index bits and three such steps make 47
    // bits.
    auto k = static_cast<std::uint64_t>(std::lround(v / kHalfRange * kQuatSteps) + 16383);
    bits |= k << shift;
    shift += 15;
  }
  return bits;
}

void PackUnitQuaternion(WireWriter& w, engine::Quaternion q) {
  const std::uint64_t bits = UnitQuaternionBits(q);
  for (int i = 0; i < 6; ++i) w.U8(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// `bits` as packed (bit 47 clear).
engine::Quaternion UnitQuaternionFromBits(std::uint64_t bits) {
  int big = static_cast<int>(bits & 3);
  float c[4] = {};
  float sum = 0;
  int shift = 2;
  for (int i = 0; i < 4; ++i) {
    if (i == big) continue;
    auto k = static_cast<float>((bits >> shift) & 0x7fff);
    c[i] = (k - kQuatSteps) / kQuatSteps * kHalfRange;
    sum += c[i] * c[i];
    shift += 15;
  }
  // Three components at their limit sum to about 1.5 when squared: the fourth becomes 0 and the
  // length below is about 1.22. With a sum under 1 the length comes out as about 1, so the
  // divisions do not meet a zero.
  c[big] = std::sqrt(std::max(0.0f, 1.0f - sum));
  // Three components a peer made up may not leave room for a fourth; scale to unit length.
  float n = std::sqrt(sum + c[big] * c[big]);
  return engine::Quaternion(c[3] / n, c[0] / n, c[1] / n, c[2] / n);
}

engine::Quaternion UnpackUnitQuaternion(WireReader& r) {
  auto b = r.Take(6, "unit quaternion");
  if (r.failed()) return engine::Quaternion(1, 0, 0, 0);
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  // Six bytes hold 48 bits and the packing uses 47, so a set top bit marks bytes that
  // PackUnitQuaternion does not produce.
  if (bits >> 47) {
    r.Fail("bad unit quaternion");
    return engine::Quaternion(1, 0, 0, 0);
  }
  return UnitQuaternionFromBits(bits);
}

// A fixed vector's or unit quaternion's whole steps, as both ends compute them from a
// value: for a quaternion the largest component's index and the other three's 15-bit
// steps, for a vector each component x 1024.
struct Steps {
  std::uint8_t count = 0;
  bool rotation = false;
  int index = 0;
  std::int64_t k[3] = {};
};

// False means that the value is of another kind or would go out as plain floats, and so has no
// steps to take a difference from. Vectors leave index at 0, which lets RecentBits compare it
// without a special case.
bool StepsOf(const Value& v, Steps& out) {
  if (const auto* p = v.get<engine::Vector3>()) {
    if (!FitsFixed(p->x) || !FitsFixed(p->y) || !FitsFixed(p->z)) return false;
    out = Steps{3, false, 0, {std::lround(p->x * kFixedPointScale), std::lround(p->y * kFixedPointScale),
                              std::lround(p->z * kFixedPointScale)}};
    return true;
  }
  if (const auto* p = v.get<engine::Vector2>()) {
    if (!FitsFixed(p->x) || !FitsFixed(p->y)) return false;
    out = Steps{2, false, 0, {std::lround(p->x * kFixedPointScale), std::lround(p->y * kFixedPointScale), 0}};
    return true;
  }
  if (const auto* q = v.get<engine::Quaternion>()) {
    if (!PacksAsUnitQuaternion(*q)) return false;
    std::uint64_t bits = UnitQuaternionBits(*q);
    out = Steps{3, true, static_cast<int>(bits & 3),
                {static_cast<std::int64_t>((bits >> 2) & 0x7fff), static_cast<std::int64_t>((bits >> 17) & 0x7fff),
                 static_cast<std::int64_t>((bits >> 32) & 0x7fff)}};
    return true;
  }
  return false;
}

// The value of `s` (every step in range), as its own packing decodes.
Value FromSteps(const Steps& s) {
  if (s.rotation) {
    // Each step has to lie within 15 bits, or it would spill into its neighbour's field;
    // ResolveRecentRef checks that before it calls this.
    std::uint64_t bits = static_cast<std::uint64_t>(s.index) | static_cast<std::uint64_t>(s.k[0]) << 2 |
                         static_cast<std::uint64_t>(s.k[1]) << 17 | static_cast<std::uint64_t>(s.k[2]) << 32;
    return Value(UnitQuaternionFromBits(bits));
  }
  auto c = [&](int i) { return static_cast<float>(s.k[i]) / kFixedPointScale; };
  if (s.count == 2) return Value(engine::Vector2(c(0), c(1)));
  return Value(engine::Vector3(c(0), c(1), c(2)));
}

// The step nearest `old` whose low `bits` bits are `low`.
std::int64_t Unwrap(std::int64_t old, std::uint64_t low, int bits) {
  const std::int64_t span = std::int64_t{1} << bits;
  // With old 1000 and 4 bits, low 11 gives a difference of 3 and so 1003. Low 5 gives 13, which is
  // past half of 16 and becomes -3, so 997. The result is right as long as the true change lies
  // within half the span.
  std::int64_t diff = (static_cast<std::int64_t>(low) - old) & (span - 1);
  if (diff >= span / 2) diff -= span;
  return old + diff;
}

constexpr int kRecentMaxBits = 24;
// A difference of two fixed-point components: both below 2^24 in size.
constexpr std::int64_t kNearLimit = 2 * kFixedLimitInt;

// Reads values for a single call; it borrows the reader and the limits, so it must not outlive
// them. Errors stay in the reader, and the loops test r.ok() so that a failed message stops them
// early. What was decoded up to then may be left in the output.
struct Decoder {
  WireReader& r;
  const ValueLimits& limits;
  CustomCheck custom;
  std::vector<StreamRef>* refs = nullptr;  // set for a stream write's own values

  // Every element takes at least one byte (an array's bools two bytes for five), so a
  // count above that is a lie.
  std::size_t Count(const char* what, std::size_t perByte = 1) {
    std::uint64_t n = r.Count(limits.maxCount, what);
    // Checked before callers reserve space, so a short message cannot ask for a huge array: with
    // perByte 3, four bytes left admit at most twelve elements. After a failure the count is 0 and
    // the caller's loop does not run.
    if (r.ok() && n > r.remaining() * perByte) r.Fail("count larger than the message", what);
    return r.ok() ? static_cast<std::size_t>(n) : 0;
  }

  bool Array(ValueArray& out, int depth) { return Items(Count("array", 3), out, depth); }

  // Progress is measured by out.size() because one bool run adds several elements. References are
  // taken at the top level of a stream write only; nested ones, or those in other reads, go on to
  // Read, which fails them.
  bool Items(std::size_t n, ValueArray& out, int depth) {
    out.clear();
    out.reserve(n);
    while (out.size() < n && r.ok()) {
      if (!r.atEnd() && r.Peek() == static_cast<std::uint8_t>(WireTag::BoolRun)) {
        BoolRun(out, n - out.size());
        continue;
      }
      if (refs && depth == 0 && !r.atEnd() &&
          (r.Peek() == static_cast<std::uint8_t>(WireTag::SameAs) ||
           r.Peek() == static_cast<std::uint8_t>(WireTag::NearVector3) ||
           r.Peek() == static_cast<std::uint8_t>(WireTag::RecentSteps))) {
        Ref(out);
        continue;
      }
      out.emplace_back();
      Read(out.back(), depth);
    }
    return r.ok();
  }

  void BoolRun(ValueArray& out, std::size_t room) {
    r.U8();
    std::uint8_t run = r.U8();
    // 0x25 holds 1 in its top three bits, so three bools, and 101 below, read from the low end as
    // true, false, true. Bits above the last bool must be zero, which leaves one encoding for each
    // run.
    std::size_t count = static_cast<std::size_t>(run >> 5) + 2;
    if (r.ok() && (count > kBoolRunMax || ((run & 0x1f) >> count) != 0)) r.Fail("bad bool run");
    if (r.ok() && count > room) r.Fail("bool run longer than its array");
    for (std::size_t i = 0; i < count && r.ok(); ++i) out.emplace_back(((run >> i) & 1) != 0);
  }

  void Ref(ValueArray& out) {
    StreamRef ref;
    const auto tag = static_cast<WireTag>(r.U8());
    if (tag == WireTag::RecentSteps) {
      ref.kind = StreamRef::Kind::Recent;
      std::uint8_t head = r.U8();
      // A head of 0x23 means 4 bits for each of three vector steps: 12 bits in two bytes, low bits
      // first, with the upper four bits of the second byte zero. Rotation steps are 15 bits wide,
      // so more than that is refused for them.
      ref.bits = static_cast<std::uint8_t>((head & 0x1f) + 1);
      ref.count = (head & 0x20) ? 3 : 2;
      ref.rotation = (head & 0x40) != 0;
      if (r.ok() && (ref.bits > kRecentMaxBits || (head & 0x80) || (ref.rotation && ref.count != 3) ||
                     (ref.rotation && ref.bits > 15))) {
        r.Fail("bad recent steps");
      }
      const std::size_t total = std::size_t{ref.bits} * ref.count;
      auto b = r.Take((total + 7) / 8, "recent steps");
      for (std::size_t i = 0; r.ok() && i < total; ++i) {
        if ((b[i / 8] >> (i % 8)) & 1) ref.d[i / ref.bits] |= std::int64_t{1} << (i % ref.bits);
      }
      if (r.ok() && (total % 8) != 0 && (b.back() >> (total % 8)) != 0) r.Fail("bad recent steps");
    } else {
      ref.kind = tag == WireTag::NearVector3 ? StreamRef::Kind::Near : StreamRef::Kind::Same;
      std::uint64_t back = r.VarU64();
      if (r.ok() && (back == 0 || back > kStreamRefReach)) r.Fail("stream value names no earlier value");
      ref.back = static_cast<std::uint32_t>(back);
      for (int i = 0; ref.kind == StreamRef::Kind::Near && i < 3 && r.ok(); ++i) {
        ref.d[i] = r.VarI64();
        if (r.ok() && (ref.d[i] <= -kNearLimit || ref.d[i] >= kNearLimit)) r.Fail("vector difference out of range");
      }
    }
    // The null added next keeps later values in their places until the reference is resolved.
    // StreamDeltaReader uses position to find the value among those sent and index to find it in
    // the held array.
    ref.position = ref.index = out.size();
    out.emplace_back();
    if (r.ok()) refs->push_back(ref);
  }

  bool Dict(ValueDict& out, int depth) {
    std::size_t n = Count("dictionary");
    out.clear();
    for (std::size_t i = 0; i < n && r.ok(); ++i) {
      std::string key = r.String(limits.maxString, "dictionary key");
      if (r.failed()) break;
      Value v;
      if (!Read(v, depth)) break;
      if (!out.emplace(std::move(key), std::move(v)).second) r.Fail("duplicate dictionary key");
    }
    return r.ok();
  }

  bool Read(Value& out, int depth) {
    // Containers read their elements one level deeper. With maxDepth 2 an array within an array is
    // read at depths 0 and 1, and a value inside the inner one fails at depth 2, which bounds the
    // recursion.
    if (depth >= limits.maxDepth) {
      r.Fail("nested too deeply");
      return false;
    }
    std::uint8_t tag = r.U8();
    if (r.failed()) return false;
    switch (static_cast<WireTag>(tag)) {
      case WireTag::Null: out = Value(); break;
      case WireTag::False: out = Value(false); break;
      case WireTag::True: out = Value(true); break;
      case WireTag::Byte: out = Value(r.U8()); break;
      case WireTag::Int: {
        std::int64_t v = r.VarI64();
        if (v < INT32_MIN || v > INT32_MAX) r.Fail("int32 out of range");
        out = Value(static_cast<std::int32_t>(v));
        break;
      }
      case WireTag::Long: out = Value(static_cast<std::int64_t>(r.VarI64())); break;
      case WireTag::Float: out = Value(r.F32()); break;
      case WireTag::Double: out = Value(r.F64()); break;
      case WireTag::String: out = Value(r.String(limits.maxString, "string")); break;
      case WireTag::ByteArray: {
        auto b = r.Blob(limits.maxBlob, "byte array");
        out = Value(engine::Bytes(b.begin(), b.end()));
        break;
      }
      case WireTag::Vector2: {
        float x = r.F32(), y = r.F32();
        out = Value(engine::Vector2(x, y));
        break;
      }
      case WireTag::Vector3: {
        float x = r.F32(), y = r.F32(), z = r.F32();
        out = Value(engine::Vector3(x, y, z));
        break;
      }
      case WireTag::Quaternion: {
        // Read in separate declarators because the order in which function arguments are evaluated
        // is not fixed. The wire has w last, while the constructor takes it first.
        float x = r.F32(), y = r.F32(), z = r.F32(), w = r.F32();
        out = Value(engine::Quaternion(w, x, y, z));
        break;
      }
      case WireTag::Array: {
        ValueArray a;
        Array(a, depth + 1);
        out = Value(std::move(a));
        break;
      }
      case WireTag::Dict: {
        ValueDict d;
        Dict(d, depth + 1);
        out = Value(std::move(d));
        break;
      }
      case WireTag::WholeFloat: {
        std::int64_t k = r.VarI64();
        if (k <= -kFixedLimitInt || k >= kFixedLimitInt) r.Fail("whole float out of range");
        out = Value(static_cast<float>(k));
        break;
      }
      case WireTag::UnitQuaternion: out = Value(UnpackUnitQuaternion(r)); break;
      case WireTag::FixedVector3: {
        float x = Fixed(r), y = Fixed(r), z = Fixed(r);
        out = Value(engine::Vector3(x, y, z));
        break;
      }
      case WireTag::FixedVector2: {
        float x = Fixed(r), y = Fixed(r);
        out = Value(engine::Vector2(x, y));
        break;
      }
      case WireTag::BoolRun: r.Fail("bool run outside an array"); break;
      case WireTag::SameAs:
      case WireTag::NearVector3:
      case WireTag::RecentSteps: r.Fail("value reference outside a stream write"); break;
      case WireTag::Custom: {
        std::uint8_t code = r.U8();
        auto payload = r.Blob(limits.maxBlob, "custom payload");
        // Without a check to call, an unknown code is kept with its raw payload.
        if (r.ok() && custom && !custom(code, payload)) {
          r.Fail("unknown or malformed custom type", std::to_string(code));
        }
        out = Value(engine::CustomValue{code, engine::Bytes(payload.begin(), payload.end())});
        break;
      }
      default: r.Fail("unknown value type", std::to_string(tag)); break;
    }
    return r.ok();
  }
};

}  // namespace

namespace {

void Write(WireWriter& w, const Value& value, Packing packing);

// The bools that open the next `left` values (`at(b)` the b-th of them) as one bool run,
// when there are two at least; how many values it took (0: none).
template <class At>
std::size_t WriteBoolRun(WireWriter& w, std::size_t left, At at) {
  std::size_t n = 0;
  while (n < kBoolRunMax && n < left && at(n).template is<bool>()) ++n;
  // Two single bools also take two bytes, so a run of two costs nothing extra. Six bools become a
  // run of five and a single one, three bytes in all.
  if (n < 2) return 0;
  std::uint8_t run = static_cast<std::uint8_t>((n - 2) << 5);
  for (std::size_t b = 0; b < n; ++b) {
    if (*at(b).template get<bool>()) run |= static_cast<std::uint8_t>(1u << b);
  }
  Tag(w, WireTag::BoolRun);
  w.U8(run);
  return n;
}

// Writes no count of its own: WriteItems puts one in front, while WriteValues leaves it to the
// caller, who has to give it to ReadValues.
void WriteRun(WireWriter& w, const ValueArray& values, Packing packing) {
  for (std::size_t i = 0; i < values.size();) {
    if (packing == Packing::Stream) {
      const std::size_t run = WriteBoolRun(
          w, values.size() - i, [&](std::size_t b) -> const Value& { return values[i + b]; });
      if (run > 0) {
        i += run;
        continue;
      }
    }
    Write(w, values[i], packing);
    ++i;
  }
}

std::size_t VarSize(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Keeps small numbers of either sign short: 63 becomes 126 and -64 becomes 127, one byte each,
// while 64 becomes 128 and takes two. WriteStreamValues sizes vector differences with it.
std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

// A 3-vector's fixed-point components, when it packs as a fixed vector.
bool FixedParts(const Value& v, std::int64_t (&k)[3]) {
  const auto* p = v.get<engine::Vector3>();
  if (!p || !FitsFixed(p->x) || !FitsFixed(p->y) || !FitsFixed(p->z)) return false;
  k[0] = std::lround(p->x * kFixedPointScale);
  k[1] = std::lround(p->y * kFixedPointScale);
  k[2] = std::lround(p->z * kFixedPointScale);
  return true;
}

void WriteItems(WireWriter& w, const ValueArray& values, Packing packing) {
  w.VarU64(values.size());
  WriteRun(w, values, packing);
}

void WriteEntries(WireWriter& w, const ValueDict& dict, Packing packing) {
  w.VarU64(dict.size());
  for (const auto& [k, v] : dict) {
    w.String(k);
    Write(w, v, packing);
  }
}

void Write(WireWriter& w, const Value& value, Packing packing) {
  // The choice carries on into nested arrays and dictionaries. Under stream packing a value that
  // fails its range test still goes out, as full floats under the plain tag, so the reader needs
  // no hint about which form was used.
  const bool stream = packing == Packing::Stream;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          Tag(w, WireTag::Null);
        } else if constexpr (std::is_same_v<T, bool>) {
          Tag(w, v ? WireTag::True : WireTag::False);
        } else if constexpr (std::is_same_v<T, std::uint8_t>) {
          Tag(w, WireTag::Byte);
          w.U8(v);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          Tag(w, WireTag::Int);
          w.VarI64(v);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          Tag(w, WireTag::Long);
          w.VarI64(v);
        } else if constexpr (std::is_same_v<T, float>) {
          if (stream && IsWholeFloat(v)) {
            Tag(w, WireTag::WholeFloat);
            w.VarI64(static_cast<std::int64_t>(v));
          } else {
            Tag(w, WireTag::Float);
            w.F32(v);
          }
        } else if constexpr (std::is_same_v<T, double>) {
          Tag(w, WireTag::Double);
          w.F64(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          Tag(w, WireTag::String);
          w.String(v);
        } else if constexpr (std::is_same_v<T, engine::Bytes>) {
          Tag(w, WireTag::ByteArray);
          w.Blob(v);
        } else if constexpr (std::is_same_v<T, engine::Vector2>) {
          if (stream && FitsFixed(v.x) && FitsFixed(v.y)) {
            Tag(w, WireTag::FixedVector2);
            Fixed(w, v.x);
            Fixed(w, v.y);
          } else {
            Tag(w, WireTag::Vector2);
            w.F32(v.x);
            w.F32(v.y);
          }
        } else if constexpr (std::is_same_v<T, engine::Vector3>) {
          if (stream && FitsFixed(v.x) && FitsFixed(v.y) && FitsFixed(v.z)) {
            Tag(w, WireTag::FixedVector3);
            Fixed(w, v.x);
            Fixed(w, v.y);
            Fixed(w, v.z);
          } else {
            Tag(w, WireTag::Vector3);
            w.F32(v.x);
            w.F32(v.y);
            w.F32(v.z);
          }
        } else if constexpr (std::is_same_v<T, engine::Quaternion>) {
          if (stream && PacksAsUnitQuaternion(v)) {
            Tag(w, WireTag::UnitQuaternion);
            PackUnitQuaternion(w, v);
          } else {
            Tag(w, WireTag::Quaternion);
            w.F32(v.x);
            w.F32(v.y);
            w.F32(v.z);
            w.F32(v.w);
          }
        } else if constexpr (std::is_same_v<T, ValueArray>) {
          Tag(w, WireTag::Array);
          WriteItems(w, v, packing);
        } else if constexpr (std::is_same_v<T, ValueDict>) {
          Tag(w, WireTag::Dict);
          WriteEntries(w, v, packing);
        } else if constexpr (std::is_same_v<T, engine::CustomValue>) {
          Tag(w, WireTag::Custom);
          w.U8(v.code);
          w.Blob(v.payload);
        }
      },
      value.storage());
}

// The steps of `v` as a receiver holds it, once v's own packing is decoded: a fixed
// vector comes back on its own steps, a unit quaternion as the rotation its steps rebuild.
bool HeldStepsOf(const Value& v, Steps& out) {
  const auto* q = v.get<engine::Quaternion>();
  // When two components are nearly equal, decoding can change which one is the largest, and
  // packing the rebuilt rotation then gives another index. Steps taken from the sender's own value
  // would not match what the receiver computes.
  if (!q || !PacksAsUnitQuaternion(*q)) return StepsOf(v, out);
  return StepsOf(Value(UnitQuaternionFromBits(UnitQuaternionBits(*q))), out);
}

// How many low bits of each step of `now` a receiver holding slot `i` of any of `recent`
// needs to recover all of them; 0 when one of them cannot stand for it.
int RecentBits(const Steps& now, std::span<const ValueArray> recent, std::size_t i) {
  std::int64_t reach = 0;
  for (const ValueArray& write : recent) {
    Steps before;
    if (i >= write.size() || !HeldStepsOf(write[i], before) || before.count != now.count ||
        before.rotation != now.rotation || before.index != now.index) {
      return 0;
    }
    // The sender cannot tell which of these writes arrived last, so the largest change from any of
    // them sets the width.
    for (int c = 0; c < now.count; ++c) reach = std::max(reach, std::abs(now.k[c] - before.k[c]));
  }
  // Unwrap recovers a difference d with -2^(bits-1) <= d < 2^(bits-1).
  int bits = 1;
  while (bits <= kRecentMaxBits && reach >= (std::int64_t{1} << (bits - 1))) ++bits;
  // A reach of 5 takes 4 bits, since 3 bits stop below 4. A reach of 2^23 or more would need over
  // 24 bits, and a rotation's steps have 15 to begin with; in both cases 0 sends the caller to
  // another form.
  return bits > kRecentMaxBits || (now.rotation && bits > 15) ? 0 : bits;
}

}  // namespace

// References count back over slots of the full array, not over the ones sent, so a delta can name
// a slot it leaves out and the receiver takes it from its held write. The candidates compete by
// size in bytes, and a tie stays with the one found first.
void WriteStreamValues(WireWriter& w, const ValueArray& full, std::span<const std::size_t> slots,
                       std::span<const ValueArray> recent) {
  // Each slot's own packing, for the slots a written one may name: bytes [first, second)
  // of `packed`, both 0 until it is packed (every packing takes a byte at least).
  std::vector<std::uint8_t> packed;
  std::vector<std::pair<std::size_t, std::size_t>> own(full.size());
  auto pack = [&](std::size_t i) {
    if (own[i].second != 0) return;
    own[i].first = packed.size();
    WireWriter one(packed);
    Write(one, full[i], Packing::Stream);
    own[i].second = packed.size();
  };
  auto packing = [&](std::size_t i) {
    return std::span<const std::uint8_t>(packed).subspan(own[i].first,
                                                         own[i].second - own[i].first);
  };
  // Values of different kinds never pack alike: each kind has tags of its own.
  auto samePacking = [&](std::size_t a, std::size_t b) {
    if (full[a].kind() != full[b].kind()) return false;
    // Both slots are packed before a span of either is taken, because packing grows the shared
    // buffer and may move it.
    pack(a);
    pack(b);
    return std::ranges::equal(packing(a), packing(b));
  };
  for (std::size_t k = 0; k < slots.size();) {
    const std::size_t run = WriteBoolRun(
        w, slots.size() - k, [&](std::size_t b) -> const Value& { return full[slots[k + b]]; });
    if (run > 0) {
      k += run;
      continue;
    }
    const std::size_t i = slots[k++];
    pack(i);
    std::size_t best = own[i].second - own[i].first;
    StreamRef pick;
    bool picked = false;
    // The same slot in the writes the receiver may hold.
    Steps now;
    if (!recent.empty() && StepsOf(full[i], now)) {
      int bits = RecentBits(now, recent, i);
      // Tag and head take two bytes. A vector (10, 0, 20) packs to 8 bytes by itself; if no step
      // moved by more than 5, three times 4 bits fill two bytes and the whole takes 4. A unit
      // quaternion takes 7 bytes, so this form wins for it up to 10 bits a step.
      std::size_t size = 2 + (std::size_t{static_cast<unsigned>(bits)} * now.count + 7) / 8;
      if (bits > 0 && size < best) {
        best = size;
        picked = true;
        pick.kind = StreamRef::Kind::Recent;
        pick.bits = static_cast<std::uint8_t>(bits);
        pick.count = now.count;
        pick.rotation = now.rotation;
        // A negative step keeps the low bits of its two's complement form, which is what Unwrap
        // expects.
        for (int c = 0; c < now.count; ++c) pick.d[c] = now.k[c] & ((std::int64_t{1} << bits) - 1);
      }
    }
    // An earlier value of this write.
    std::int64_t ki[3];
    const bool fixed = FixedParts(full[i], ki);
    // A reference takes a tag and at least one byte of distance, so a value of two bytes or fewer
    // has nothing to gain. The test against i keeps j from going below slot 0.
    for (std::size_t back = 1; back <= kStreamRefReach && back <= i && best > 2; ++back) {
      const std::size_t j = i - back;
      const std::size_t head = 1 + VarSize(back);
      if (head < best && samePacking(j, i)) {
        best = head;
        picked = true;
        pick = StreamRef{};
        pick.kind = StreamRef::Kind::Same;
        pick.back = static_cast<std::uint32_t>(back);
        continue;
      }
      std::int64_t kj[3];
      if (!fixed || !FixedParts(full[j], kj)) continue;
      // Taking (1, 2, 3) from an earlier (1, 2, 2.5) leaves differences of 0, 0 and 512 steps:
      // with a one-byte distance that is 2 + 1 + 1 + 2 = 6 bytes against 7 for the vector's own
      // packing.
      std::size_t size = head;
      std::int64_t d[3];
      for (int c = 0; c < 3; ++c) {
        d[c] = ki[c] - kj[c];
        size += VarSize(ZigZag(d[c]));
      }
      if (size < best) {
        best = size;
        picked = true;
        pick = StreamRef{};
        pick.kind = StreamRef::Kind::Near;
        pick.back = static_cast<std::uint32_t>(back);
        std::copy(d, d + 3, pick.d);
      }
    }
    if (!picked) {
      const auto mine = packing(i);
      w.buffer().insert(w.buffer().end(), mine.begin(), mine.end());
    } else if (pick.kind == StreamRef::Kind::Recent) {
      Tag(w, WireTag::RecentSteps);
      w.U8(static_cast<std::uint8_t>((pick.bits - 1) | (pick.count == 3 ? 0x20 : 0) | (pick.rotation ? 0x40 : 0)));
      const std::size_t total = std::size_t{pick.bits} * pick.count;
      std::vector<std::uint8_t>& out = w.buffer();
      const std::size_t at = out.size();
      // The new bytes start at zero and bits are only set in them, so the padding stays clear, as
      // Ref demands.
      out.resize(at + (total + 7) / 8);
      for (std::size_t b = 0; b < total; ++b) {
        if ((pick.d[b / pick.bits] >> (b % pick.bits)) & 1)
          out[at + b / 8] |= static_cast<std::uint8_t>(1u << (b % 8));
      }
    } else {
      Tag(w, pick.kind == StreamRef::Kind::Near ? WireTag::NearVector3 : WireTag::SameAs);
      w.VarU64(pick.back);
      for (int c = 0; pick.kind == StreamRef::Kind::Near && c < 3; ++c) w.VarI64(pick.d[c]);
    }
  }
}

// The index of a rotation's largest component is not sent but taken from the held value;
// RecentBits refuses this form when the two differ. False means that the held value is of another
// shape or that a step left its range, and out is then untouched.
bool ResolveRecentRef(const Value& held, const StreamRef& ref, Value& out) {
  Steps s;
  if (ref.kind != StreamRef::Kind::Recent || !StepsOf(held, s) || s.count != ref.count ||
      s.rotation != ref.rotation) {
    return false;
  }
  for (int c = 0; c < s.count; ++c) {
    s.k[c] = Unwrap(s.k[c], static_cast<std::uint64_t>(ref.d[c]), ref.bits);
    const bool inRange = s.rotation ? s.k[c] >= 0 && s.k[c] <= 2 * 16383
                                    : s.k[c] > -kFixedLimitInt && s.k[c] < kFixedLimitInt;
    if (!inRange) return false;
  }
  out = FromSteps(s);
  return true;
}

// Goes through refs in their given order, so that a reference to a slot which is itself a
// reference finds it already filled in. Recent ones are skipped because they must be resolved
// before this call. On failure some slots may already be replaced, so the caller has to discard
// the array.
bool ResolveStreamRefs(ValueArray& values, const std::vector<StreamRef>& refs) {
  for (const StreamRef& ref : refs) {
    if (ref.kind == StreamRef::Kind::Recent) continue;
    if (ref.index >= values.size() || ref.back == 0 || ref.back > ref.index) return false;
    const Value& target = values[ref.index - ref.back];
    if (ref.kind == StreamRef::Kind::Same) {
      values[ref.index] = Value(target);
      continue;
    }
    const auto* p = target.get<engine::Vector3>();
    if (!p) return false;
    float c[3] = {p->x, p->y, p->z};
    for (int i = 0; i < 3; ++i) {
      // The named vector came as a fixed vector, so each component is a whole number of steps.
      float steps = c[i] * kFixedPointScale;
      if (!std::isfinite(steps) || steps != std::trunc(steps)) return false;
      std::int64_t k = static_cast<std::int64_t>(steps) + ref.d[i];
      // The sum has to stay in the range of a fixed vector, so that a later reference can build on
      // this one in turn.
      if (k <= -kFixedLimitInt || k >= kFixedLimitInt) return false;
      c[i] = static_cast<float>(k) / kFixedPointScale;
    }
    values[ref.index] = Value(engine::Vector3(c[0], c[1], c[2]));
  }
  return true;
}

// A quaternion of length 1.0005 passes and comes back scaled to length 1. One further off is sent
// as four floats, which keeps its length, and so is one with a component that is not finite.
bool PacksAsUnitQuaternion(const engine::Quaternion& q) {
  if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w)) {
    return false;
  }
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return std::fabs(n - 1.0f) <= 1e-3f;
}

void WriteArray(WireWriter& w, const ValueArray& values, Packing packing) {
  WriteItems(w, values, packing);
}

void WriteDict(WireWriter& w, const ValueDict& dict, Packing packing) {
  WriteEntries(w, dict, packing);
}

void WriteValues(WireWriter& w, const ValueArray& values, Packing packing) {
  WriteRun(w, values, packing);
}

void WriteValue(WireWriter& w, const Value& value) { Write(w, value, Packing::Exact); }

bool ReadValue(WireReader& r, Value& out, const ValueLimits& limits, CustomCheck custom) {
  return Decoder{r, limits, custom}.Read(out, 0);
}

bool ReadArray(WireReader& r, ValueArray& out, const ValueLimits& limits, CustomCheck custom) {
  return Decoder{r, limits, custom}.Array(out, 0);
}

// The count comes from the caller instead of the message, so it gets the checks that Count makes
// for an array. They precede Items because that reserves room for the full count at once.
bool ReadValues(WireReader& r, std::uint64_t count, ValueArray& out, const ValueLimits& limits,
                CustomCheck custom) {
  if (r.ok() && count > limits.maxCount) r.Fail("count over limit", "values");
  if (r.ok() && count > 3 * static_cast<std::uint64_t>(r.remaining())) {
    r.Fail("count larger than the message", "values");
  }
  if (r.failed()) return false;
  return Decoder{r, limits, custom}.Items(static_cast<std::size_t>(count), out, 0);
}

// True means that the bytes were well formed, not that the values are complete: a slot named in
// refs holds null until the caller resolves it. Passing refs to the decoder is what makes
// reference tags acceptable. The list is emptied first, so entries of an earlier read do not
// linger.
bool ReadStreamValues(WireReader& r, std::uint64_t count, ValueArray& out, std::vector<StreamRef>& refs,
                      const ValueLimits& limits, CustomCheck custom) {
  refs.clear();
  if (r.ok() && count > limits.maxCount) r.Fail("count over limit", "values");
  if (r.ok() && count > 3 * static_cast<std::uint64_t>(r.remaining())) {
    r.Fail("count larger than the message", "values");
  }
  if (r.failed()) return false;
  return Decoder{r, limits, custom, &refs}.Items(static_cast<std::size_t>(count), out, 0);
}

bool ReadDict(WireReader& r, ValueDict& out, const ValueLimits& limits, CustomCheck custom) {
  return Decoder{r, limits, custom}.Dict(out, 0);
}

// Encodes the value into a temporary buffer, so it costs as much as a write. It measures the exact
// packing; a stream write of the same value can be smaller.
std::size_t WireSize(const Value& v) {
  std::vector<std::uint8_t> buffer;
  WireWriter w(buffer);
  WriteValue(w, v);
  return buffer.size();
}

}  // namespace hf::net
