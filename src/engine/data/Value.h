// A typed value as the platform carries it: remote-call arguments, room and player
// properties, serialize streams. The room network encodes exactly these kinds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engine/math/Types.h"

namespace hf::engine {

class Value;
using ValueArray = std::vector<Value>;
using ValueDict = std::map<std::string, Value>;
using Bytes = std::vector<std::uint8_t>;

// A value of a type registered by the game under a one-byte code.
struct CustomValue {
  std::uint8_t code = 0;
  Bytes payload;
  friend bool operator==(const CustomValue&, const CustomValue&) = default;
};

class Value {
 public:
  enum class Kind : std::uint8_t {
    Null, Bool, Byte, Int, Long, Float, Double, String, ByteArray,
    Vector2, Vector3, Quaternion, Array, Dict, Custom
  };
  using Storage = std::variant<std::monostate, bool, std::uint8_t, std::int32_t, std::int64_t,
                               float, double, std::string, Bytes, Vector2, Vector3, Quaternion,
                               ValueArray, ValueDict, CustomValue>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool v) : v_(v) {}
  Value(std::uint8_t v) : v_(v) {}
  Value(std::int32_t v) : v_(v) {}
  Value(std::int64_t v) : v_(v) {}
  Value(float v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(Bytes v) : v_(std::move(v)) {}
  Value(const Vector2& v) : v_(v) {}
  Value(const Vector3& v) : v_(v) {}
  Value(const Quaternion& v) : v_(v) {}
  Value(ValueArray v) : v_(std::move(v)) {}
  Value(ValueDict v) : v_(std::move(v)) {}
  Value(CustomValue v) : v_(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  // The stored value when it has exactly type T, else null.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&v_);
  }
  template <class T>
  T* get() {
    return std::get_if<T>(&v_);
  }
  const Storage& storage() const { return v_; }

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  Storage v_;
};

const char* KindName(Value::Kind kind);
// A short readable form for logs and the event log ("[1, 2.5, \"x\"]").
std::string ToDisplayString(const Value& v);

}  // namespace hf::engine
