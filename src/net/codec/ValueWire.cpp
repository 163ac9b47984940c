#include "net/codec/ValueWire.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

bool FitsFixed(float c) { return std::isfinite(c) && std::fabs(c * kFixedPointScale) < kFixedLimit; }

bool IsWholeFloat(float v) {
  return std::isfinite(v) && std::fabs(v) < kFixedLimit && v == std::trunc(v) &&
         !(v == 0 && std::signbit(v));
}

void Fixed(WireWriter& w, float c) { w.VarI64(std::lround(c * kFixedPointScale)); }

float Fixed(WireReader& r) {
  std::int64_t k = r.VarI64();
  if (k <= -kFixedLimitInt || k >= kFixedLimitInt) r.Fail("fixed-point value out of range");
  return r.ok() ? static_cast<float>(k) / kFixedPointScale : 0.0f;
}

// Smallest three: the index of the largest component (made positive, which names the same
// rotation), then the other three in x, y, z, w order, each in 15 bits over +-1/sqrt(2)
// (16383 is 0, so axis-aligned rotations come back exactly).
void PackUnitQuaternion(WireWriter& w, engine::Quaternion q) {
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  float c[4] = {q.x / n, q.y / n, q.z / n, q.w / n};
  int big = 0;
  for (int i = 1; i < 4; ++i) {
    if (std::fabs(c[i]) > std::fabs(c[big])) big = i;
  }
  float sign = c[big] < 0 ? -1.0f : 1.0f;
  std::uint64_t bits = static_cast<std::uint64_t>(big);
  int shift = 2;
  for (int i = 0; i < 4; ++i) {
    if (i == big) continue;
    float v = std::clamp(c[i] * sign, -kHalfRange, kHalfRange);
    auto k = static_cast<std::uint64_t>(std::lround(v / kHalfRange * kQuatSteps) + 16383);
    bits |= k << shift;
    shift += 15;
  }
  for (int i = 0; i < 6; ++i) w.U8(static_cast<std::uint8_t>(bits >> (8 * i)));
}

engine::Quaternion UnpackUnitQuaternion(WireReader& r) {
  auto b = r.Take(6, "unit quaternion");
  if (r.failed()) return engine::Quaternion(1, 0, 0, 0);
  std::uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<std::uint64_t>(b[i]) << (8 * i);
  if (bits >> 47) {
    r.Fail("bad unit quaternion");
    return engine::Quaternion(1, 0, 0, 0);
  }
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
  c[big] = std::sqrt(std::max(0.0f, 1.0f - sum));
  // Three components a peer made up may not leave room for a fourth; scale to unit length.
  float n = std::sqrt(sum + c[big] * c[big]);
  return engine::Quaternion(c[3] / n, c[0] / n, c[1] / n, c[2] / n);
}

struct Decoder {
  WireReader& r;
  const ValueLimits& limits;
  CustomCheck custom;

  // Every element takes at least one byte (an array's bools two bytes for five), so a
  // count above that is a lie.
  std::size_t Count(const char* what, std::size_t perByte = 1) {
    std::uint64_t n = r.Count(limits.maxCount, what);
    if (r.ok() && n > r.remaining() * perByte) r.Fail("count larger than the message", what);
    return r.ok() ? static_cast<std::size_t>(n) : 0;
  }

  bool Array(ValueArray& out, int depth) { return Items(Count("array", 3), out, depth); }

  bool Items(std::size_t n, ValueArray& out, int depth) {
    out.clear();
    out.reserve(n);
    while (out.size() < n && r.ok()) {
      if (!r.atEnd() && r.Peek() == static_cast<std::uint8_t>(WireTag::BoolRun)) {
        BoolRun(out, n - out.size());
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
    std::size_t count = static_cast<std::size_t>(run >> 5) + 2;
    if (r.ok() && (count > kBoolRunMax || ((run & 0x1f) >> count) != 0)) r.Fail("bad bool run");
    if (r.ok() && count > room) r.Fail("bool run longer than its array");
    for (std::size_t i = 0; i < count && r.ok(); ++i) out.emplace_back(((run >> i) & 1) != 0);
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
      case WireTag::Custom: {
        std::uint8_t code = r.U8();
        auto payload = r.Blob(limits.maxBlob, "custom payload");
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

void WriteRun(WireWriter& w, const ValueArray& values, Packing packing) {
  for (std::size_t i = 0; i < values.size();) {
    if (packing == Packing::Stream && values[i].is<bool>()) {
      std::size_t n = 1;
      while (n < kBoolRunMax && i + n < values.size() && values[i + n].is<bool>()) ++n;
      if (n >= 2) {
        std::uint8_t run = static_cast<std::uint8_t>((n - 2) << 5);
        for (std::size_t k = 0; k < n; ++k) {
          if (*values[i + k].get<bool>()) run |= static_cast<std::uint8_t>(1u << k);
        }
        Tag(w, WireTag::BoolRun);
        w.U8(run);
        i += n;
        continue;
      }
    }
    Write(w, values[i], packing);
    ++i;
  }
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

}  // namespace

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

bool ReadValues(WireReader& r, std::uint64_t count, ValueArray& out, const ValueLimits& limits,
                CustomCheck custom) {
  if (r.ok() && count > limits.maxCount) r.Fail("count over limit", "values");
  if (r.ok() && count > 3 * static_cast<std::uint64_t>(r.remaining())) {
    r.Fail("count larger than the message", "values");
  }
  if (r.failed()) return false;
  return Decoder{r, limits, custom}.Items(static_cast<std::size_t>(count), out, 0);
}

bool ReadDict(WireReader& r, ValueDict& out, const ValueLimits& limits, CustomCheck custom) {
  return Decoder{r, limits, custom}.Dict(out, 0);
}

std::size_t WireSize(const Value& v) {
  std::vector<std::uint8_t> buffer;
  WireWriter w(buffer);
  WriteValue(w, v);
  return buffer.size();
}

}  // namespace hf::net
