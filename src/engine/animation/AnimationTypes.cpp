/*
 * Pairs the names used in animation data with the C++ members they stand for. The enumerations
 * come first, then the structs from the parts to the whole (events before states, conditions
 * before transitions, both before layers), and last the assets and the component that use them.
 */
#include "engine/animation/AnimationTypes.h"

#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/animation/Avatar.h"
#include "engine/data/TypeRegistry.h"

namespace hf::engine {

void RegisterAnimationTypes(TypeRegistry& r) {
  using PT = AnimatorParameterType;
  using CM = AnimatorConditionMode;
  // These strings are written out apart from the enumerators, so renaming an enumerator leaves the
  // data alone, while changing a string changes what data has to say.
  r.AddEnum<PT>(
      {{"Float", PT::Float}, {"Int", PT::Int}, {"Bool", PT::Bool}, {"Trigger", PT::Trigger}});
  r.AddEnum<CM>({{"If", CM::If},
                 {"IfNot", CM::IfNot},
                 {"Greater", CM::Greater},
                 {"Less", CM::Less},
                 {"Equals", CM::Equals},
                 {"NotEqual", CM::NotEqual}});

  // The data name "default" differs from the member because `default` is a C++ keyword.
  r.AddStruct<AnimatorParameter>("AnimatorParameter")
      .Field("name", &AnimatorParameter::name)
      .Field("type", &AnimatorParameter::type)
      .Field("default", &AnimatorParameter::defaultValue);
  r.AddStruct<AnimatorEvent>("AnimatorEvent")
      .Field("time", &AnimatorEvent::time)
      .Field("function", &AnimatorEvent::function)
      .Field("argument", &AnimatorEvent::argument);
  r.AddStruct<AnimatorState>("AnimatorState")
      .Field("name", &AnimatorState::name)
      .Field("tag", &AnimatorState::tag)
      .Field("length", &AnimatorState::length)
      .Field("loop", &AnimatorState::loop)
      .Field("speed", &AnimatorState::speed)
      .Field("events", &AnimatorState::events);
  r.AddStruct<AnimatorCondition>("AnimatorCondition")
      .Field("parameter", &AnimatorCondition::parameter)
      .Field("mode", &AnimatorCondition::mode)
      .Field("threshold", &AnimatorCondition::threshold);
  r.AddStruct<AnimatorTransition>("AnimatorTransition")
      .Field("from", &AnimatorTransition::from)
      .Field("to", &AnimatorTransition::to)
      .Field("conditions", &AnimatorTransition::conditions)
      .Field("hasExitTime", &AnimatorTransition::hasExitTime)
      .Field("exitTime", &AnimatorTransition::exitTime)
      .Field("duration", &AnimatorTransition::duration)
      .Field("canTransitionToSelf", &AnimatorTransition::canTransitionToSelf);
  r.AddStruct<AnimatorLayer>("AnimatorLayer")
      .Field("name", &AnimatorLayer::name)
      .Field("defaultState", &AnimatorLayer::defaultState)
      .Field("states", &AnimatorLayer::states)
      .Field("transitions", &AnimatorLayer::transitions);

  r.AddAsset<AnimatorController>("AnimatorController")
      .Field("parameters", &AnimatorController::parameters)
      .Field("layers", &AnimatorController::layers);
  r.AddAsset<Avatar>("Avatar").Field("bones", &Avatar::bones);

  // Controller and avatar go through their setters, because SetController must also fetch the
  // graph and reset the state, and SetAvatar must forget the bones found for the old one. The
  // other two are plain fields that Animator reads when it needs them.
  r.AddComponent<Animator>("Animator")
      .Property("controller", &Animator::SetController)
      .Property("avatar", &Animator::SetAvatar)
      .Field("speed", &Animator::speed)
      .Field("keepStateOnDisable", &Animator::keepStateOnDisable);
}

}  // namespace hf::engine
