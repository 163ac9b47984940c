#include "net/codec/ValueWire.h"

#include <type_traits>

namespace hf::net {
namespace {

void Tag(WireWriter& w, WireTag t) { w.U8(static_cast<std::uint8_t>(t)); }

struct Decoder {
  WireReader& r;
  const ValueLimits& limits;
  CustomCheck custom;

  // Every element takes at least one byte, so a count above the bytes left is a lie.
  std::size_t Count(const char* what) {
    std::uint64_t n = r.Count(limits.maxCount, what);
    if (r.ok() && n > r.remaining()) r.Fail("count larger than the message", what);
    return r.ok() ? static_cast<std::size_t>(n) : 0;
  }

  bool Array(ValueArray& out, int depth) {
    std::size_t n = Count("array");
    out.clear();
    out.reserve(n);
    for (std::size_t i = 0; i < n && r.ok(); ++i) {
      out.emplace_back();
      Read(out.back(), depth);
    }
    return r.ok();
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

void WriteArray(WireWriter& w, const ValueArray& values) {
  w.VarU64(values.size());
  for (const Value& v : values) WriteValue(w, v);
}

void WriteDict(WireWriter& w, const ValueDict& dict) {
  w.VarU64(dict.size());
  for (const auto& [k, v] : dict) {
    w.String(k);
    WriteValue(w, v);
  }
}

void WriteValue(WireWriter& w, const Value& value) {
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
          Tag(w, WireTag::Float);
          w.F32(v);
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
          Tag(w, WireTag::Vector2);
          w.F32(v.x);
          w.F32(v.y);
        } else if constexpr (std::is_same_v<T, engine::Vector3>) {
          Tag(w, WireTag::Vector3);
          w.F32(v.x);
          w.F32(v.y);
          w.F32(v.z);
        } else if constexpr (std::is_same_v<T, engine::Quaternion>) {
          Tag(w, WireTag::Quaternion);
          w.F32(v.x);
          w.F32(v.y);
          w.F32(v.z);
          w.F32(v.w);
        } else if constexpr (std::is_same_v<T, ValueArray>) {
          Tag(w, WireTag::Array);
          WriteArray(w, v);
        } else if constexpr (std::is_same_v<T, ValueDict>) {
          Tag(w, WireTag::Dict);
          WriteDict(w, v);
        } else if constexpr (std::is_same_v<T, engine::CustomValue>) {
          Tag(w, WireTag::Custom);
          w.U8(v.code);
          w.Blob(v.payload);
        }
      },
      value.storage());
}

bool ReadValue(WireReader& r, Value& out, const ValueLimits& limits, CustomCheck custom) {
  return Decoder{r, limits, custom}.Read(out, 0);
}

bool ReadArray(WireReader& r, ValueArray& out, const ValueLimits& limits, CustomCheck custom) {
  return Decoder{r, limits, custom}.Array(out, 0);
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
