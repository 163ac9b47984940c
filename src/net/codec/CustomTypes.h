// Value types that a game registers with the room network under a one-byte code, with
// the functions that turn one into its payload and back. The table is process-wide, like
// the wire format it describes; registering the same code for the same type again is
// harmless, a clash is refused.
//
//   RegisterCustomType<SpawnPoint>('Z', "SpawnPoint", &SpawnPoint::Serialize, &SpawnPoint::Deserialize);
//   engine::Value v = ToCustomValue(point);     // sent like any other value
//   SpawnPoint back; FromCustomValue(v, back);  // false when v is not one
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <typeindex>

#include "engine/data/Value.h"

namespace hf::net {

struct CustomTypeInfo {
  std::uint8_t code = 0;
  std::string name;
  std::type_index type = std::type_index(typeid(void));
  // Whether a received payload can be read as this type.
  std::function<bool(std::span<const std::uint8_t>)> accepts;
};

namespace custom_types {
bool Register(CustomTypeInfo info);
std::optional<CustomTypeInfo> Find(std::uint8_t code);
std::optional<CustomTypeInfo> Find(std::type_index type);
// For the client's decoder: a known code with a payload its type accepts.
bool Accepts(std::uint8_t code, std::span<const std::uint8_t> payload);
}  // namespace custom_types

template <class T>
bool RegisterCustomType(std::uint8_t code, std::string name,
                        engine::Bytes (*serialize)(const T&),
                        std::optional<T> (*deserialize)(std::span<const std::uint8_t>)) {
  (void)serialize;
  return custom_types::Register(
      {code, std::move(name), std::type_index(typeid(T)),
       [deserialize](std::span<const std::uint8_t> p) { return deserialize(p).has_value(); }});
}

// The value to send for `v`, whose type must have been registered with `code`.
template <class T>
engine::Value ToCustomValue(std::uint8_t code, const T& v, engine::Bytes (*serialize)(const T&)) {
  return engine::Value(engine::CustomValue{code, serialize(v)});
}

template <class T>
bool FromCustomValue(const engine::Value& v, std::uint8_t code, T& out,
                     std::optional<T> (*deserialize)(std::span<const std::uint8_t>)) {
  const auto* c = v.get<engine::CustomValue>();
  if (!c || c->code != code) return false;
  auto parsed = deserialize(c->payload);
  if (!parsed) return false;
  out = std::move(*parsed);
  return true;
}

}  // namespace hf::net
