// Plays an animator controller on its object: parameters the game writes, one current
// state per layer, transitions taken on parameter conditions and exit times, and
// animation events that call the named methods of the components on this object.
//
// Animators advance once per frame, by the frame's game time, after the routines and
// before LateUpdate (so LateUpdate sees this frame's states). Within a pass, each layer
// first plays on, raising the events its state crossed; then it takes at most one
// transition: "Any" transitions first (they may interrupt a running blend), then those of
// the current state (not while blending). A transition consumes the triggers it tests.
// A zero-duration transition switches at once; with a duration the source stays the
// current state until the blend ends, and the destination already plays and raises its
// events (the source raises none after it has been left).
//
// Events fire once each time the state's play time crosses their time, every loop of a
// looping state. An event at time 0 fires on entering the state; when the state was
// entered outside a pass (enable, Rebind, Play, a controller change) it fires in the next
// pass. If a handler disables the animator, or rebinds or replays it, the rest of the
// pass's events are dropped.
//
// Exit times: on a looping state an exit time below 1 is tested once per loop, as the
// state passes that point; otherwise the exit time holds once it has been reached.
//
// Disabled animators (or those of inactive objects) neither advance nor raise events.
// Disabling one returns it to its controller's defaults (parameters and default states)
// unless keepStateOnDisable is set, so each enable starts over: a weapon model's draw
// state replays every time the model is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/animation/AnimatorGraph.h"
#include "engine/animation/Avatar.h"
#include "engine/core/Component.h"

namespace hf::engine {

class App;

// A state as the game queries it. The names point into the controller, which lives as
// long as the App's resources.
struct AnimatorStateInfo {
  std::string_view name;
  std::string_view tag;
  std::string_view fullPath;  // "Layer.State"
  int shortNameHash = 0;
  int fullPathHash = 0;
  int tagHash = 0;
  float normalizedTime = 0;  // plays so far: 0 at the start, 1 after one play, 2.5 ...
  float length = 0;          // seconds
  float speed = 0;
  bool loop = false;

  bool valid() const { return !name.empty(); }
  // The state's own name or "Layer.State".
  bool IsName(std::string_view n) const { return valid() && (n == name || n == fullPath); }
  bool IsTag(std::string_view t) const { return valid() && t == tag; }
};

class Animator : public Component {
 public:
  float speed = 1;  // multiplies the frame time of every layer
  bool keepStateOnDisable = false;

  // The id of a parameter name, the same on every run.
  static constexpr int StringToHash(std::string_view name) { return AnimatorHash(name); }

  AnimatorController* controller() const { return controller_; }
  // A new controller starts from its defaults. Null stops the animator.
  void SetController(AnimatorController* controller);
  Avatar* avatar() const { return avatar_; }
  // Bones are looked up by the new avatar's paths when next asked for.
  void SetAvatar(Avatar* avatar);
  // Back to the controller's defaults and default states, with the bones looked up again
  // (after a new skeleton has been put under the object).
  void Rebind();

  // Unknown names or ids, and parameters of another type, log a warning and change nothing.
  void SetBool(std::string_view name, bool value);
  void SetBool(int id, bool value);
  void SetInteger(std::string_view name, int value);
  void SetInteger(int id, int value);
  void SetFloat(std::string_view name, float value);
  void SetFloat(int id, float value);
  void SetTrigger(std::string_view name);
  void SetTrigger(int id);
  void ResetTrigger(std::string_view name);
  void ResetTrigger(int id);
  // GetBool also reads whether a trigger is set.
  bool GetBool(std::string_view name) const;
  bool GetBool(int id) const;
  int GetInteger(std::string_view name) const;
  int GetInteger(int id) const;
  float GetFloat(std::string_view name) const;
  float GetFloat(int id) const;

  int layerCount() const { return graph_ ? static_cast<int>(graph_->layers.size()) : 0; }
  int GetLayerIndex(std::string_view layerName) const;
  // Empty (valid() false) for a layer that does not exist, with a warning.
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
  // The destination of the running blend; empty when there is none.
  AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;
  bool IsInTransition(int layer) const;
  // Jumps to a state at once (no blend), at `normalizedTime` of its play.
  void Play(std::string_view stateName, int layer = 0, float normalizedTime = 0);

  // The bone of the avatar whose path, or last name in the path, is `name`; null if none.
  Transform* GetBoneTransform(std::string_view name);

  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Slot {
    float f = 0;
    int i = 0;
    bool b = false;
  };
  struct LayerRun {
    int current = -1;
    std::int64_t timeNs = 0;
    bool fresh = true;  // the next pass's interval includes the state's current time
    int next = -1;      // destination of the running blend
    std::int64_t nextTimeNs = 0;
    std::int64_t blendNs = 0;
    std::int64_t blendDurationNs = 0;
  };
  struct PendingEvent {
    const AnimatorGraph::State* state;
    const AnimatorGraph::Event* event;
  };
  struct Pass;

  static Pass& PassOf(App& app);
  static void RunPass(App& app);
  static void Compact(Pass& pass);

  void ResetState();
  void ResolveBones();
  void Advance(std::int64_t frameNs, std::vector<PendingEvent>& out);
  void AdvanceLayer(const AnimatorGraph::Layer& layer, LayerRun& run, std::int64_t dt,
                    std::vector<PendingEvent>& out);
  bool ConditionsHold(const AnimatorGraph::Transition& t) const;
  void Take(const AnimatorGraph::Layer& layer, LayerRun& run, const AnimatorGraph::Transition& t,
            std::vector<PendingEvent>& out);
  void RaiseEvents(const std::vector<PendingEvent>& events);
  void RaiseEvent(const PendingEvent& e);

  // The parameter's index, or -1 after a warning. Reads of Bool accept triggers.
  int Lookup(int id, std::string_view name, AnimatorParameterType type, bool read) const;
  template <class V>
  void Write(int id, std::string_view name, AnimatorParameterType type, V Slot::*member, V value);
  template <class V>
  V Read(int id, std::string_view name, AnimatorParameterType type, V Slot::*member) const;
  void Warn(const std::string& what) const;
  AnimatorStateInfo Info(const AnimatorGraph::State& s, std::int64_t timeNs) const;
  bool CheckLayer(int layer) const;

  AnimatorController* controller_ = nullptr;
  Avatar* avatar_ = nullptr;
  std::shared_ptr<const AnimatorGraph> graph_;
  std::vector<Slot> params_;
  std::vector<LayerRun> layers_;
  std::vector<Ref<GameObject>> bones_;
  bool bonesResolved_ = false;
  std::uint64_t generation_ = 0;  // bumped whenever the states are set from outside a pass
  std::size_t passIndex_ = static_cast<std::size_t>(-1);
};

}  // namespace hf::engine
