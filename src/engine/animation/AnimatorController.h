// An animator controller as data: parameters, and layers of states joined by
// transitions. It carries no poses, only what the game reads and what is timed: state
// names, tags, lengths, looping, animation events and when each transition is taken.
//
// Data files give it as an asset of type "AnimatorController":
//
//   "parameters": [{"name": "Reload", "type": "Trigger"}, {"name": "bullets", "type": "Int"}]
//   "layers": [{"name": "Base", "defaultState": "Idle",
//               "states": [{"name": "Idle", "loop": true, "length": 2},
//                          {"name": "Reload", "tag": "Reload", "length": 1.2,
//                           "events": [{"time": 0.9, "function": "OnReloadEnd"}]}],
//               "transitions": [{"from": "Idle", "to": "Reload",
//                                "conditions": [{"parameter": "Reload", "mode": "If"}]},
//                               {"from": "Reload", "to": "Idle", "hasExitTime": true}]}]
//
// Layers are checked when the file is read: a bad layer fails the asset with the file and
// field named. What needs the parameters too (the conditions) is checked when the
// controller is first used, and reported once in the log.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/data/DataAsset.h"
#include "engine/data/FieldCodec.h"
#include "engine/data/Value.h"

namespace hf::engine {

struct AnimatorGraph;

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
// "a Float", "an Int", ... for messages.
const char* ParameterTypeName(AnimatorParameterType type);

enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

// A value written in a data file as a boolean, a whole number (an int), a number with a
// decimal point (a float) or a string. Used for parameter defaults and event arguments.
struct AnimatorValue {
  Value value;
};

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  AnimatorValue defaultValue;  // "default"; none means false / 0
};

// Calls the method `function` of the components of the animator's object when the
// state's play time crosses `time` (seconds from the state's start). The argument, when
// given, is passed to methods that take one; methods without parameters are called bare.
struct AnimatorEvent {
  float time = 0;
  std::string function;
  AnimatorValue argument;
};

struct AnimatorState {
  std::string name;
  std::string tag;
  float length = 1;  // seconds of play at speed 1; at least 0.001
  bool loop = false;
  float speed = 1;
  std::vector<AnimatorEvent> events;
};

// If / IfNot read bools and triggers; Greater / Less read ints and floats; Equals /
// NotEqual read ints (with a whole threshold).
struct AnimatorCondition {
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

// A transition from the state named `from` (or from "Any" state) to the state `to`,
// taken when all conditions hold and, with an exit time, once the source has played to
// `exitTime` (normalized). `duration` seconds of blending follow, during which the source
// stays the current state; with no duration the switch happens at once.
struct AnimatorTransition {
  std::string from;
  std::string to;
  std::vector<AnimatorCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 1;
  float duration = 0;
  // Only for "Any" transitions: whether one may restart the state it leads to.
  bool canTransitionToSelf = false;
};

struct AnimatorLayer {
  std::string name;
  std::string defaultState;  // empty: the first state
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
};

// One problem found in a layer: where (a path below the layer, "states/2/length") and what.
struct AnimatorProblem {
  std::string path;
  std::string what;
};
std::vector<AnimatorProblem> ValidateLayer(const AnimatorLayer& layer);

class AnimatorController : public DataAsset {
 public:
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;

  // The controller in the form animators play, built from the fields on first use and
  // kept from then on: change the fields of a controller made in code before it is used.
  std::shared_ptr<const AnimatorGraph> graph() const;

 private:
  mutable std::once_flag built_;
  mutable std::shared_ptr<const AnimatorGraph> graph_;
};

template <>
struct FieldCodec<AnimatorValue> {
  static bool Read(const Json& j, AnimatorValue& out, const FieldReader& r);
};

// Reads a layer and checks it, so that a broken state machine fails its file.
template <>
struct FieldCodec<AnimatorLayer> {
  static bool Read(const Json& j, AnimatorLayer& out, const FieldReader& r);
};

}  // namespace hf::engine
