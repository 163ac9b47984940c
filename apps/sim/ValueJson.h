// Network values as the event log writes them: numbers, strings, booleans, arrays,
// objects; vectors and quaternions as arrays of their components.
#pragma once

#include <nlohmann/json.hpp>

#include "engine/data/Value.h"

namespace hf::sim {

using Json = nlohmann::ordered_json;

// Floats keep the digits they were written with (0.1f is 0.1, not 0.10000000149011612);
// a value that is not a finite number is null. A registered custom type is
// {"type": code, "bytes": [...]}.
Json ToJson(const engine::Value& value);
Json ToJson(const engine::ValueArray& values);

}  // namespace hf::sim
