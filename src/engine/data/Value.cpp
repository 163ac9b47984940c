/*
 * Turns a Value into text for people to read. KindName names the kind alone, while ToDisplayString
 * visits the stored variant with Printer, whose overload for that alternative builds the text.
 * Arrays and dictionaries call ToDisplayString again for their elements, so nested values print to
 * full depth. The text does not lead back to the value: strings are not escaped, and byte arrays
 * and custom payloads show just their size.
 */
#include "engine/data/Value.h"

#include <fmt/format.h>

namespace hf::engine {

const char* KindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Byte: return "byte";
    case Value::Kind::Int: return "int";
    case Value::Kind::Long: return "long";
    case Value::Kind::Float: return "float";
    case Value::Kind::Double: return "double";
    case Value::Kind::String: return "string";
    case Value::Kind::ByteArray: return "byte array";
    case Value::Kind::Vector2: return "Vector2";
    case Value::Kind::Vector3: return "Vector3";
    case Value::Kind::Quaternion: return "Quaternion";
    case Value::Kind::Array: return "array";
    case Value::Kind::Dict: return "dictionary";
    case Value::Kind::Custom: return "custom";
  }
  // Reached by a kind outside the enumeration, such as that of a variant left valueless by an
  // exception: its index casts to 255.
  return "?";
}

namespace {
struct Printer {
  std::string operator()(std::monostate) const { return "null"; }
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  // The byte promotes to int, so 65 prints as 65 and not as the letter A.
  std::string operator()(std::uint8_t v) const { return std::to_string(v); }
  std::string operator()(std::int32_t v) const { return std::to_string(v); }
  std::string operator()(std::int64_t v) const { return std::to_string(v); }
  // Formatted as a float, 0.1f prints as 0.1; widened to double first, it would show
  // 0.10000000149011612.
  std::string operator()(float v) const { return fmt::format("{}", v); }
  std::string operator()(double v) const { return fmt::format("{}", v); }
  std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
  std::string operator()(const Bytes& b) const { return fmt::format("<{} bytes>", b.size()); }
  std::string operator()(const Vector2& v) const { return fmt::format("({}, {})", v.x, v.y); }
  std::string operator()(const Vector3& v) const {
    return fmt::format("({}, {}, {})", v.x, v.y, v.z);
  }
  std::string operator()(const Quaternion& q) const {
    return fmt::format("({}, {}, {}, {})", q.x, q.y, q.z, q.w);
  }
  std::string operator()(const ValueArray& a) const {
    std::string s = "[";
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (i) s += ", ";
      s += ToDisplayString(a[i]);
    }
    return s + "]";
  }
  // The map is ordered by key, so equal dictionaries print alike whatever their insertion order,
  // as in {a: 1, b: "x"}.
  std::string operator()(const ValueDict& d) const {
    std::string s = "{";
    bool first = true;
    for (auto& [k, v] : d) {
      if (!first) s += ", ";
      first = false;
      s += k + ": " + ToDisplayString(v);
    }
    return s + "}";
  }
  std::string operator()(const CustomValue& c) const {
    return fmt::format("<type {} with {} bytes>", c.code, c.payload.size());
  }
};
}  // namespace

std::string ToDisplayString(const Value& v) { return std::visit(Printer{}, v.storage()); }

}  // namespace hf::engine
