/*
 * Turns engine values into JSON by visiting the variant inside each one. ToJson and ToJsonVisitor
 * call each other for arrays and dictionaries, so nested values are handled by recursion, and the
 * two Number functions write the floats and doubles, also those inside vectors and quaternions.
 */
#include "sim/ValueJson.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

namespace hf::sim {
namespace {

// Printing and reading back avoids the noise of a plain widening: 0.3f prints as 0.3 and becomes
// the double 0.3, not 0.30000001192092896. JSON has no NaN or infinity, hence the null.
Json Number(float f) {
  if (!std::isfinite(f)) return nullptr;
  // The shortest text that reads back as the same float, as a double.
  std::string shortest = fmt::format("{}", f);
  return std::strtod(shortest.c_str(), nullptr);
}

Json Number(double d) {
  if (!std::isfinite(d)) return nullptr;
  return d;
}

Json Bytes(const engine::Bytes& bytes) {
  // Starts as an array, because a default Json is null and empty bytes would then come out as null
  // instead of [].
  Json out = Json::array();
  for (std::uint8_t b : bytes) out.push_back(b);
  return out;
}

// A new alternative in the variant needs its own overload here.
struct ToJsonVisitor {
  Json operator()(std::monostate) const { return nullptr; }
  Json operator()(bool b) const { return b; }
  Json operator()(std::uint8_t v) const { return v; }
  Json operator()(std::int32_t v) const { return v; }
  Json operator()(std::int64_t v) const { return v; }
  Json operator()(float v) const { return Number(v); }
  Json operator()(double v) const { return Number(v); }
  Json operator()(const std::string& s) const { return s; }
  Json operator()(const engine::Bytes& b) const { return Bytes(b); }
  Json operator()(const engine::Vector2& v) const {
    return Json::array({Number(v.x), Number(v.y)});
  }
  Json operator()(const engine::Vector3& v) const {
    return Json::array({Number(v.x), Number(v.y), Number(v.z)});
  }
  Json operator()(const engine::Quaternion& q) const {
    return Json::array({Number(q.x), Number(q.y), Number(q.z), Number(q.w)});
  }
  Json operator()(const engine::ValueArray& a) const { return ToJson(a); }
  Json operator()(const engine::ValueDict& d) const {
    Json out = Json::object();
    for (const auto& [key, value] : d) out[key] = ToJson(value);
    return out;
  }
  Json operator()(const engine::CustomValue& c) const {
    Json out = Json::object();
    out["type"] = c.code;
    out["bytes"] = Bytes(c.payload);
    return out;
  }
};

}  // namespace

Json ToJson(const engine::Value& value) {
  return std::visit(ToJsonVisitor{}, value.storage());
}

Json ToJson(const engine::ValueArray& values) {
  Json out = Json::array();
  for (const engine::Value& v : values) out.push_back(ToJson(v));
  return out;
}

}  // namespace hf::sim
