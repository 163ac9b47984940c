/*
 * Checks animator layers, reads loosely typed JSON values and builds the playable graph on demand.
 * When a layer is read, its fields are filled through the reader first, and only a complete layer
 * goes on to the checks. These return a list of paths and messages without logging or failing, and
 * the codec then turns each entry into a failure at its field. The graph is built separately, on
 * the first request, from whatever the controller's fields hold at that time.
 */
#include "engine/animation/AnimatorController.h"

#include <cmath>
#include <limits>
#include <set>

#include "engine/animation/AnimatorGraph.h"

namespace hf::engine {

const char* ParameterTypeName(AnimatorParameterType t) {
  switch (t) {
    case AnimatorParameterType::Float:
      return "a Float";
    case AnimatorParameterType::Int:
      return "an Int";
    case AnimatorParameterType::Bool:
      return "a Bool";
    case AnimatorParameterType::Trigger:
      return "a Trigger";
  }
  return "?";
}

namespace {
constexpr float kMinStateLength = 0.001f;  // keeps the loops of one long frame countable
constexpr float kMaxSeconds = 100000;      // and these keep every time well inside 64-bit ns
constexpr float kMaxExitTime = 1000;
constexpr float kMaxSpeed = 1000;
constexpr std::string_view kAnyState = "Any";

// Both ends are included; NaN and the infinities never pass.
bool Within(float v, float lo, float hi) {
  return std::isfinite(v) && v >= lo && v <= hi;
}
}  // namespace

// Gathers every problem instead of stopping at the first; an empty result means the layer passed.
// Parameters belong to the controller, so here a condition only has to name one, not an existing
// one.
std::vector<AnimatorProblem> ValidateLayer(const AnimatorLayer& layer) {
  std::vector<AnimatorProblem> out;
  // Builds paths below the layer: ("states", 2, "length") gives "states/2/length", and without a
  // field "states/2".
  auto at = [](std::string_view list, std::size_t i, std::string_view field = {}) {
    std::string p = std::string(list) + "/" + std::to_string(i);
    if (!field.empty()) p += "/" + std::string(field);
    return p;
  };
  if (layer.states.empty()) out.push_back({"states", "a layer needs at least one state"});
  // Views into the layer's own strings, so the states must not change while this is in use. Empty
  // names and "Any" never get in, which is why a transition to "Any" fails below.
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < layer.states.size(); ++i) {
    const AnimatorState& s = layer.states[i];
    if (s.name.empty()) {
      out.push_back({at("states", i, "name"), "a state needs a name"});
    } else if (s.name == kAnyState) {
      out.push_back({at("states", i, "name"),
                     "\"Any\" names every state in transitions; a state cannot take it"});
    } else if (!names.insert(s.name).second) {
      out.push_back({at("states", i, "name"), "the state name '" + s.name + "' is used twice"});
    }
    bool lengthOk = Within(s.length, kMinStateLength, kMaxSeconds);
    if (!lengthOk)
      out.push_back(
          {at("states", i, "length"), "a state's length must be 0.001 to 100000 seconds"});
    if (!Within(s.speed, 0, kMaxSpeed))
      out.push_back({at("states", i, "speed"), "a state's speed must be 0 to 1000"});
    for (std::size_t e = 0; e < s.events.size(); ++e) {
      const AnimatorEvent& ev = s.events[e];
      std::string base = at("states", i) + "/" + at("events", e);
      // With a bad length, events are held to the general limit instead, so a state of length 0
      // with an event at 0.9 reports one problem, not two.
      if (!Within(ev.time, 0, lengthOk ? s.length : kMaxSeconds)) {
        out.push_back({base + "/time", "an event's time must lie within the state's length"});
      }
      if (ev.function.empty())
        out.push_back({base + "/function", "an event needs a function name"});
    }
  }
  // Has to follow the loop over the states, since it needs all their names. An empty default is
  // allowed.
  if (!layer.defaultState.empty() && !names.count(layer.defaultState)) {
    out.push_back({"defaultState", "no state named '" + layer.defaultState + "'"});
  }
  for (std::size_t i = 0; i < layer.transitions.size(); ++i) {
    const AnimatorTransition& t = layer.transitions[i];
    bool fromAny = t.from == kAnyState;
    if (t.from.empty()) {
      out.push_back(
          {at("transitions", i, "from"), "a transition needs a source state (or \"Any\")"});
    } else if (!fromAny && !names.count(t.from)) {
      out.push_back({at("transitions", i, "from"), "no state named '" + t.from + "'"});
    }
    if (t.to.empty() || !names.count(t.to)) {
      out.push_back({at("transitions", i, "to"), "no state named '" + t.to + "'"});
    }
    if (t.conditions.empty() && !t.hasExitTime) {
      out.push_back({at("transitions", i), "a transition needs conditions or an exit time"});
    }
    if (fromAny && t.hasExitTime) {
      out.push_back({at("transitions", i, "hasExitTime"),
                     "a transition from \"Any\" has no source to wait for"});
    }
    // Tested even when hasExitTime is off; the default of 1 passes.
    if (!Within(t.exitTime, 0, kMaxExitTime))
      out.push_back({at("transitions", i, "exitTime"), "an exit time must be 0 to 1000"});
    if (!Within(t.duration, 0, kMaxSeconds))
      out.push_back({at("transitions", i, "duration"), "a duration must be 0 to 100000 seconds"});
    for (std::size_t c = 0; c < t.conditions.size(); ++c) {
      std::string base = at("transitions", i) + "/" + at("conditions", c);
      if (t.conditions[c].parameter.empty())
        out.push_back({base + "/parameter", "a condition needs a parameter"});
      if (!std::isfinite(t.conditions[c].threshold))
        out.push_back({base + "/threshold", "the threshold is not finite"});
    }
  }
  return out;
}

// Concurrent first callers wait for the one build. If it throws, the flag stays unset and the next
// call tries again.
std::shared_ptr<const AnimatorGraph> AnimatorController::graph() const {
  std::call_once(built_, [this] { graph_ = AnimatorGraph::Compile(*this); });
  return graph_;
}

bool FieldCodec<AnimatorValue>::Read(const Json& j, AnimatorValue& out, const FieldReader& r) {
  if (j.is_boolean()) {
    out.value = Value(j.get<bool>());
  } else if (j.is_number_integer()) {
    // Unsigned numbers are compared as unsigned: 18446744073709551615 read as a signed number
    // would turn into -1 and pass the range test.
    if (j.is_number_unsigned()
            ? j.get<unsigned long long>() > std::numeric_limits<std::int32_t>::max()
            : (j.get<long long>() < std::numeric_limits<std::int32_t>::min() ||
               j.get<long long>() > std::numeric_limits<std::int32_t>::max())) {
      return r.Fail("the number is out of range for an int");
    }
    out.value = Value(static_cast<std::int32_t>(j.get<long long>()));
  } else if (j.is_number_float()) {
    // Tested after narrowing, because 1e39 is finite as a double but beyond a float's range.
    float f = j.get<float>();
    if (!std::isfinite(f)) return r.Fail("the number is not finite");
    out.value = Value(f);
  } else if (j.is_string()) {
    out.value = Value(j.get<std::string>());
  } else if (j.is_null()) {
    out.value = Value();
  } else {
    return r.Fail(std::string("expected a boolean, a number or a string, found ") +
                  JsonKindName(j));
  }
  return true;
}

bool FieldCodec<AnimatorLayer>::Read(const Json& j, AnimatorLayer& out, const FieldReader& r) {
  // Stops here on a failed read, so half-filled fields don't add misleading problems.
  if (!r.ReadStruct(j, &out, std::type_index(typeid(AnimatorLayer)))) return false;
  bool ok = true;
  for (const AnimatorProblem& p : ValidateLayer(out)) ok = r.At(p.path).Fail(p.what);
  return ok;
}

}  // namespace hf::engine
