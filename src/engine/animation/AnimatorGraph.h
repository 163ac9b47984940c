// The compiled form of an animator controller: names resolved to indices, times in
// whole nanoseconds (so that events and exit times land exactly on frame boundaries, as
// the App's clock does), events sorted by time. Animators share it read-only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/data/Value.h"

namespace hf::engine {

// FNV-1a of the name: the same id on every run and every machine.
constexpr int AnimatorHash(std::string_view name) {
  std::uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 16777619u;
  }
  return static_cast<int>(h);
}

struct AnimatorGraph {
  struct Parameter {
    std::string name;
    int hash = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
  };
  struct Event {
    std::int64_t timeNs = 0;
    std::string function;
    Value argument;  // null when the event has none
  };
  struct Condition {
    int parameter = 0;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
  };
  struct Transition {
    int to = 0;
    std::vector<Condition> conditions;
    std::vector<int> triggers;  // trigger parameters the transition consumes
    bool hasExitTime = false;
    float exitTime = 1;
    std::int64_t exitNs = 0;  // exitTime within one play of the source
    std::int64_t durationNs = 0;
    bool canTransitionToSelf = false;
  };
  struct State {
    std::string name;
    std::string tag;
    std::string fullPath;  // "Layer.State"
    int nameHash = 0;
    int fullPathHash = 0;
    int tagHash = 0;
    std::int64_t lengthNs = 1;
    float length = 1;
    bool loop = false;
    float speed = 1;
    std::vector<Event> events;
    std::vector<int> transitions;  // indices into the layer's transitions, in data order
  };
  struct Layer {
    std::string name;
    int defaultState = -1;  // -1: the layer has no states
    std::vector<State> states;
    std::vector<Transition> transitions;
    std::vector<int> anyTransitions;
  };

  std::vector<Parameter> parameters;
  std::vector<Layer> layers;
  // What was wrong with the controller; the broken parts are left out of the graph.
  std::vector<std::string> problems;
  mutable std::atomic<bool> problemsReported{false};

  static std::shared_ptr<const AnimatorGraph> Compile(const AnimatorController& controller);

  int FindParameter(int hash) const {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      if (parameters[i].hash == hash) return static_cast<int>(i);
    }
    return -1;
  }
  static int FindState(const Layer& layer, std::string_view name);
};

}  // namespace hf::engine
