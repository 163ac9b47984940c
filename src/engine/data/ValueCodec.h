// Conversion between C++ values and platform Values, for remote-call arguments, properties
// and streams. The game adds specialisations for its own custom types.
#pragma once

#include <type_traits>
#include <vector>

#include "engine/data/Value.h"

namespace hf::engine {

// Maps C++ types to and from Value through specialisations chosen at compile time: To wraps a
// value, and From fills an out parameter or returns false when the stored kind does not fit. The
// primary template has no body, so using a type without a codec fails to compile. Vectors go
// element by element through the codec of their element type, and PackValues does the same for an
// argument list.
template <class T, class Enable = void>
struct ValueCodec;

// Nothing is converted between kinds: a float is refused when the Value holds Int 3 or Double 3.0,
// so both sides must agree on the exact type. On failure `out` keeps its old value.
template <class T>
struct ValueCodecExact {
  static Value To(const T& v) { return Value(v); }
  static bool From(const Value& v, T& out) {
    if (const T* p = v.get<T>()) {
      out = *p;
      return true;
    }
    return false;
  }
};

template <> struct ValueCodec<bool> : ValueCodecExact<bool> {};
template <> struct ValueCodec<std::uint8_t> : ValueCodecExact<std::uint8_t> {};
template <> struct ValueCodec<std::int32_t> : ValueCodecExact<std::int32_t> {};
template <> struct ValueCodec<std::int64_t> : ValueCodecExact<std::int64_t> {};
template <> struct ValueCodec<float> : ValueCodecExact<float> {};
template <> struct ValueCodec<double> : ValueCodecExact<double> {};
template <> struct ValueCodec<std::string> : ValueCodecExact<std::string> {};
// Being a full specialisation, this wins over the one for std::vector<T> below, so bytes stay one
// ByteArray instead of becoming an Array of Byte values.
template <> struct ValueCodec<Bytes> : ValueCodecExact<Bytes> {};
template <> struct ValueCodec<Vector2> : ValueCodecExact<Vector2> {};
template <> struct ValueCodec<Vector3> : ValueCodecExact<Vector3> {};
template <> struct ValueCodec<Quaternion> : ValueCodecExact<Quaternion> {};
template <> struct ValueCodec<ValueArray> : ValueCodecExact<ValueArray> {};
template <> struct ValueCodec<ValueDict> : ValueCodecExact<ValueDict> {};

template <>
struct ValueCodec<const char*> {
  static Value To(const char* s) { return Value(std::string(s)); }
};

template <>
struct ValueCodec<Value> {
  static Value To(const Value& v) { return v; }
  static bool From(const Value& v, Value& out) {
    out = v;
    return true;
  }
};

// Enumerations travel as their one-byte value (or a 32-bit one when wider).
template <class E>
struct ValueCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static Value To(const E& e) {
    if constexpr (sizeof(E) == 1) {
      return Value(static_cast<std::uint8_t>(e));
    } else {
      return Value(static_cast<std::int32_t>(e));
    }
  }
  // Both widths are accepted whatever the size of E, so the sender's enumeration may have another
  // underlying type.
  static bool From(const Value& v, E& out) {
    if (auto* b = v.get<std::uint8_t>()) {
      out = static_cast<E>(*b);
      return true;
    }
    if (auto* i = v.get<std::int32_t>()) {
      out = static_cast<E>(*i);
      return true;
    }
    return false;
  }
};

template <class T>
struct ValueCodec<std::vector<T>> {
  static Value To(const std::vector<T>& v) {
    ValueArray a;
    a.reserve(v.size());
    for (auto& e : v) a.push_back(ValueCodec<T>::To(e));
    return Value(std::move(a));
  }
  // Use `out` only after a true result: reading [1, 2, "x"] as 32-bit integers returns false with
  // 1 and 2 already in it. A Value that is not an array leaves it untouched.
  static bool From(const Value& v, std::vector<T>& out) {
    const ValueArray* a = v.get<ValueArray>();
    if (!a) return false;
    out.clear();
    out.reserve(a->size());
    for (auto& e : *a) {
      T t{};
      if (!ValueCodec<T>::From(e, t)) return false;
      out.push_back(std::move(t));
    }
    return true;
  }
};

template <class... A>
ValueArray PackValues(const A&... args) {
  ValueArray out;
  out.reserve(sizeof...(A));
  (out.push_back(ValueCodec<std::decay_t<A>>::To(args)), ...);
  return out;
}

}  // namespace hf::engine
