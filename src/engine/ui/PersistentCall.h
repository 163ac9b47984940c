// A call that a widget event makes by name, as written in a scene or template file: a
// method registered with the kMessage flag on the components of a target object,
// optionally with a fixed argument.
//
//   "onClick": [{"target": {"ref": "lobby"}, "method": "ActivePanel", "argument": "MainMenu"}]
//   "onValueChanged": [{"target": {"ref": "label"}, "method": "SetValue"}]
//
// Without a fixed argument, a method taking one argument receives the event's value and
// a method taking none is called bare.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/data/FieldCodec.h"
#include "engine/data/Value.h"

namespace hf::engine {

struct PersistentCall {
  Ref<GameObject> target;
  std::string method;
  std::optional<Value> argument;
};

// Calls `call` on every component of its target that has the method. A target that is
// gone is skipped; a method that nothing answers, or arguments that do not fit, are
// logged as errors in the target's App. Returns how many methods were called.
int InvokePersistentCall(const PersistentCall& call, std::span<const Value> eventArgs);

// Reads a list of persistent calls for an event carrying `eventArity` values, checking
// that each target has a component with a matching method.
bool ReadPersistentCalls(const Json& j, std::vector<PersistentCall>& out, std::size_t eventArity,
                         const FieldReader& r);

}  // namespace hf::engine
