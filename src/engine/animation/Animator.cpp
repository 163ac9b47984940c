/*
 * Plays the state graph of an AnimatorController. An after-update hook runs one pass over the
 * App's enabled animators: each moves its layers' clocks in whole nanoseconds, gathers the events
 * passed over, takes at most one transition per layer, and only then calls the event handlers.
 * Handlers may call back into the animator, so a generation counter, raised by a reset or by Play,
 * tells RaiseEvents to drop what is left. Parameters and layer clocks belong to the animator,
 * while the graph is shared through its controller.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <span>

#include "engine/core/App.h"
#include "engine/core/AppStatic.h"
#include "engine/data/TypeRegistry.h"

namespace hf::engine {

namespace {

// The largest index there is, so the bounds test in OnDisable turns away an animator that is not
// in the pass.
constexpr std::size_t kNotInPass = static_cast<std::size_t>(-1);

// Speed 1 skips the trip through double and stays exact. Otherwise the result is rounded to the
// nearest nanosecond: 16666667 at speed 0.5 gives 8333334.
std::int64_t Scale(std::int64_t ns, float speed) {
  if (speed == 1) return ns;
  return static_cast<std::int64_t>(std::llround(static_cast<double>(ns) * speed));
}

// Negative speeds and NaN or infinity become 0, so the animator's own speed can stop the clocks
// but not turn them back.
float SafeSpeed(float s) {
  return std::isfinite(s) ? std::clamp(s, 0.0f, 1000.0f) : 0.0f;
}

// The events of `s` whose times lie in the play interval from `prev` (included when
// `fromStart`) to `now`, in time order, every loop of a looping state.
template <class Emit>
void CollectEvents(const AnimatorGraph::State& s, std::int64_t prev, std::int64_t now,
                   bool fromStart, Emit&& emit) {
  if (s.events.empty() || now < prev) return;
  auto inside = [&](std::int64_t t) { return (fromStart ? t >= prev : t > prev) && t <= now; };
  if (!s.loop) {
    for (const auto& e : s.events) {
      if (inside(e.timeNs)) emit(e);
    }
    return;
  }
  // The length is a divisor here, so a looping state needs one above zero. With length 100 and an
  // event at 30, playing from 90 to 240 tries 30, 130 and 230 and emits the last two. Time order
  // within a loop relies on `s.events` being sorted.
  const std::int64_t len = s.lengthNs;
  for (std::int64_t k = prev / len, last = now / len; k <= last; ++k) {
    for (const auto& e : s.events) {
      if (inside(k * len + e.timeNs)) emit(e);
    }
  }
}

// Whether a transition's exit time holds after the source played from `prev` (included
// when `fromStart`) to `now`.
bool ExitReached(const AnimatorGraph::Transition& t, const AnimatorGraph::State& s,
                 std::int64_t prev, std::int64_t now, bool fromStart) {
  if (!t.hasExitTime) return true;
  // With a single exit point the test stays true once it is passed, so conditions may come true
  // long after it.
  if (!s.loop || t.exitTime >= 1) return now >= t.exitNs;
  // Once per loop: the points k * length + exit, k >= 0, passed in (prev, now]; a state
  // just entered, or still at its start, also counts the point it stands on.
  const std::int64_t len = s.lengthNs;
  // Rounds up to the first point not before `prev`: with length 100 and exit 25, a `prev` of 130
  // gives k = (105 + 99) / 100 = 2 and the point 225.
  std::int64_t k = prev <= t.exitNs ? 0 : (prev - t.exitNs + len - 1) / len;
  std::int64_t point = k * len + t.exitNs;
  // A point exactly at `prev` was already counted by the pass that ended there. Time 0 is the
  // exception: Take clears `fresh` on entry, so a state it entered still gets its exit point at 0.
  if (!fromStart && prev != 0 && point == prev) point += len;
  return point <= now;
}

// First object at or below `from` (children first by name) that matches the rest of the
// path; `activeOnly` skips inactive objects.
GameObject* MatchPath(Transform& from, std::string_view rest, bool activeOnly) {
  // Nothing left to match means `from` is the object looked for; this ends the recursion after the
  // last name.
  if (rest.empty()) return &from.gameObject();
  std::size_t slash = rest.find('/');
  std::string_view head = rest.substr(0, slash);
  std::string_view tail =
      slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  for (Transform* c : from.children()) {
    if (c->gameObject().name() != head) continue;
    if (activeOnly && !c->gameObject().activeInHierarchy()) continue;
    // When this child leads nowhere the loop goes on, so a later sibling of the same name still
    // gets its chance.
    if (GameObject* g = MatchPath(*c, tail, activeOnly)) return g;
  }
  return nullptr;
}

// The shallowest match of `path` starting anywhere below `root`.
GameObject* FindPath(Transform& root, std::string_view path, bool activeOnly) {
  // The queue makes the search breadth first. The root itself is no candidate, since MatchPath
  // compares the first name with the children.
  std::deque<Transform*> queue{&root};
  while (!queue.empty()) {
    Transform* t = queue.front();
    queue.pop_front();
    if (GameObject* g = MatchPath(*t, path, activeOnly)) return g;
    for (Transform* c : t->children()) {
      if (!activeOnly || c->gameObject().activeInHierarchy()) queue.push_back(c);
    }
  }
  return nullptr;
}

}  // namespace

// The animators of one App that are enabled, in the order they were enabled.
struct Animator::Pass {
  std::vector<Animator*> animators;  // null where one was disabled during the pass
  std::vector<PendingEvent> events;  // reused every pass
  bool hooked = false;
  // While set, OnDisable leaves a null in place of the animator rather than closing the gap, so
  // the indices RunPass counts by stay put.
  bool running = false;
  bool holes = false;
};

Animator::Pass& Animator::PassOf(App& app) {
  static AppStatic<Pass> pass;
  return pass.Get(app);
}

// Closing the gaps moves later animators down, so their stored indices are rewritten, or OnDisable
// would miss its slot. The order of enabling is kept.
void Animator::Compact(Pass& pass) {
  std::erase(pass.animators, nullptr);
  for (std::size_t i = 0; i < pass.animators.size(); ++i) pass.animators[i]->passIndex_ = i;
  pass.holes = false;
}

void Animator::RunPass(App& app) {
  Pass& pass = PassOf(app);
  const std::int64_t frameNs = Clock::SecondsToNs(app.clock().deltaTime());
  pass.running = true;
  // Animators enabled by an event of this pass start playing in the next one.
  const std::size_t count = pass.animators.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Fetched by index each time, since a handler may enable an animator and make the vector
    // reallocate.
    Animator* a = pass.animators[i];
    if (!a) continue;
    pass.events.clear();
    a->Advance(frameNs, pass.events);
    // The handlers may destroy this animator, so `a` is not touched after the call.
    if (!pass.events.empty()) a->RaiseEvents(pass.events);
  }
  // The entries point into graphs that may be released after the pass; clearing drops them and
  // keeps the memory for the next one.
  pass.events.clear();
  pass.running = false;
  if (pass.holes) Compact(pass);
}

// ---- lifecycle ----

void Animator::OnEnable() {
  Pass& pass = PassOf(app());
  // One hook per App is enough for its animators. It captures the App and not `this`, because the
  // hook outlives the animator that happened to add it.
  if (!pass.hooked) {
    pass.hooked = true;
    App* owner = &app();
    owner->AddAfterUpdateHook([owner] { RunPass(*owner); });
  }
  passIndex_ = pass.animators.size();
  pass.animators.push_back(this);
}

void Animator::OnDisable() {
  Pass& pass = PassOf(app());
  // Checking that the slot really holds this animator keeps a stale index from removing another
  // one.
  if (passIndex_ < pass.animators.size() && pass.animators[passIndex_] == this) {
    pass.animators[passIndex_] = nullptr;
    pass.holes = true;
    if (!pass.running) Compact(pass);
  }
  passIndex_ = kNotInPass;
  if (!keepStateOnDisable) ResetState();
}

void Animator::SetController(AnimatorController* controller) {
  // Setting the same controller again is no reset: states and parameters carry on.
  if (controller == controller_) return;
  controller_ = controller;
  graph_ = controller ? controller->graph() : nullptr;
  // The flag sits in the shared graph and exchange returns its old value, so of the animators
  // using this graph only the first logs its problems.
  if (graph_ && !graph_->problems.empty() && !graph_->problemsReported.exchange(true)) {
    for (const std::string& p : graph_->problems) app().log().Error(p);
  }
  ResetState();
}

void Animator::SetAvatar(Avatar* avatar) {
  // Bones are not searched for here but at the first GetBoneTransform or at Rebind.
  avatar_ = avatar;
  bones_.clear();
  bonesResolved_ = false;
}

void Animator::Rebind() {
  ResetState();
  ResolveBones();
}

void Animator::ResetState() {
  // Raised even without a graph, so that events still waiting in RaiseEvents are dropped whatever
  // comes next.
  ++generation_;
  if (!graph_) {
    params_.clear();
    layers_.clear();
    return;
  }
  params_.resize(graph_->parameters.size());
  for (std::size_t i = 0; i < params_.size(); ++i) {
    const auto& p = graph_->parameters[i];
    params_[i] = {p.defaultFloat, p.defaultInt, p.defaultBool};
  }
  // A fresh run per layer also ends any blend. A layer whose default state is negative stays idle,
  // as Advance skips it.
  layers_.assign(graph_->layers.size(), LayerRun{});
  for (std::size_t i = 0; i < layers_.size(); ++i)
    layers_[i].current = graph_->layers[i].defaultState;
}

void Animator::ResolveBones() {
  // Set even if some bones turn out missing, so the search and its warnings are not repeated at
  // each lookup.
  bonesResolved_ = true;
  bones_.assign(avatar_ ? avatar_->bones.size() : 0, Ref<GameObject>());
  for (std::size_t i = 0; i < bones_.size(); ++i) {
    const std::string& path = avatar_->bones[i];
    // An active object wins over an inactive one of the same path, even a shallower one; the
    // second search accepts inactive objects.
    GameObject* g = path.empty() ? nullptr : FindPath(transform(), path, true);
    if (!g && !path.empty()) g = FindPath(transform(), path, false);
    if (!g)
      Warn("avatar '" + avatar_->name() + "' has a bone '" + path +
           "' that is not below this object");
    // Stored even when null, because FindBone's index into the avatar is used on this list as
    // well.
    bones_[i] = g;
  }
}

Transform* Animator::GetBoneTransform(std::string_view name) {
  if (!avatar_) return nullptr;
  if (!bonesResolved_) ResolveBones();
  int i = avatar_->FindBone(name);
  GameObject* g = i >= 0 ? bones_[static_cast<std::size_t>(i)].Get() : nullptr;
  return g ? &g->transform() : nullptr;
}

// ---- playing ----

void Animator::Advance(std::int64_t frameNs, std::vector<PendingEvent>& out) {
  if (!graph_) return;
  // Only the animator's speed is applied here; AdvanceLayer multiplies each state's own speed on
  // top.
  const std::int64_t dt = Scale(frameNs, SafeSpeed(speed));
  // Layers share the parameters and run in order, so a trigger used up by a transition in one
  // layer is gone for the layers after it.
  for (std::size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].current >= 0) AdvanceLayer(graph_->layers[i], layers_[i], dt, out);
  }
}

// Moves the clocks first and looks for a transition second, so exit times see this frame's time. A
// state entered here starts at 0 and gets none of the frame's time.
void Animator::AdvanceLayer(const AnimatorGraph::Layer& layer, LayerRun& run, std::int64_t dt,
                            std::vector<PendingEvent>& out) {
  auto emitter = [&out](const AnimatorGraph::State& s) {
    return [&out, &s](const AnimatorGraph::Event& e) { out.push_back({&s, &e}); };
  };
  const AnimatorGraph::State* cur = &layer.states[static_cast<std::size_t>(run.current)];
  std::int64_t curPrev = run.timeNs;
  // Read and cleared together, so events at the very start are included in one pass only.
  const bool fromStart = run.fresh;
  run.fresh = false;
  run.timeNs += Scale(dt, cur->speed);
  if (run.next >= 0) {
    const AnimatorGraph::State& next = layer.states[static_cast<std::size_t>(run.next)];
    std::int64_t nextPrev = run.nextTimeNs;
    run.nextTimeNs += Scale(dt, next.speed);
    // During a blend only the incoming state raises events, while the outgoing one moves silently.
    // The start is excluded because Take has already collected the events at 0.
    CollectEvents(next, nextPrev, run.nextTimeNs, false, emitter(next));
    // Blend time follows the animator's speed but neither state's own.
    run.blendNs += dt;
    // The incoming state takes over with the time it has already played, and `cur` and `curPrev`
    // follow, so that its own transitions are tested below over the right interval.
    if (run.blendNs >= run.blendDurationNs) {
      run.current = run.next;
      run.timeNs = run.nextTimeNs;
      run.next = -1;
      cur = &next;
      curPrev = nextPrev;
    }
  } else {
    CollectEvents(*cur, curPrev, run.timeNs, fromStart, emitter(*cur));
  }

  // These are tried before the state's own transitions and also during a blend, which they can
  // therefore interrupt. Their exit time is not looked at.
  for (int ti : layer.anyTransitions) {
    const auto& t = layer.transitions[static_cast<std::size_t>(ti)];
    // Without this test a condition that stays true would restart its target in every pass. The
    // target of a running blend counts as being there already.
    if (!t.canTransitionToSelf && (t.to == run.current || t.to == run.next)) continue;
    if (ConditionsHold(t)) return Take(layer, run, t, out);
  }
  if (run.next >= 0) return;  // the state's own transitions wait for the blend to end
  // The first transition in list order that holds wins.
  for (int ti : cur->transitions) {
    const auto& t = layer.transitions[static_cast<std::size_t>(ti)];
    if (ExitReached(t, *cur, curPrev, run.timeNs, fromStart) && ConditionsHold(t)) {
      return Take(layer, run, t, out);
    }
  }
}

bool Animator::ConditionsHold(const AnimatorGraph::Transition& t) const {
  // The conditions are joined by "and", so a transition without any holds at once.
  for (const auto& c : t.conditions) {
    const Slot& v = params_[static_cast<std::size_t>(c.parameter)];
    const bool isInt = graph_->parameters[static_cast<std::size_t>(c.parameter)].type ==
                       AnimatorParameterType::Int;
    // Double holds every int exactly, whereas float would already confuse 16777217 with 16777216.
    const double value = isInt ? static_cast<double>(v.i) : static_cast<double>(v.f);
    const double threshold = c.threshold;
    bool ok = false;
    switch (c.mode) {
      case AnimatorConditionMode::If:
        ok = v.b;
        break;
      case AnimatorConditionMode::IfNot:
        ok = !v.b;
        break;
      case AnimatorConditionMode::Greater:
        ok = value > threshold;
        break;
      case AnimatorConditionMode::Less:
        ok = value < threshold;
        break;
      case AnimatorConditionMode::Equals:
        ok = value == threshold;
        break;
      case AnimatorConditionMode::NotEqual:
        ok = value != threshold;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

void Animator::Take(const AnimatorGraph::Layer& layer, LayerRun& run,
                    const AnimatorGraph::Transition& t, std::vector<PendingEvent>& out) {
  // Triggers are used up when the transition is taken, not when it is tested, so one that holds
  // only in part leaves them set.
  for (int p : t.triggers) params_[static_cast<std::size_t>(p)].b = false;
  const AnimatorGraph::State& to = layer.states[static_cast<std::size_t>(t.to)];
  // Without a duration the switch is immediate and also ends a blend under way.
  if (t.durationNs <= 0) {
    run.current = t.to;
    run.timeNs = 0;
    run.next = -1;
  } else {
    // If a blend was running, its target is dropped and the new blend starts from `current`, which
    // keeps its time.
    run.next = t.to;
    run.nextTimeNs = 0;
    run.blendNs = 0;
    run.blendDurationNs = t.durationNs;
  }
  // Entering: the events at the start fire now, so the next pass starts after them.
  run.fresh = false;
  CollectEvents(to, 0, 0, true, [&out, &to](const AnimatorGraph::Event& e) {
    out.push_back({&to, &e});
  });
}

void Animator::RaiseEvents(const std::vector<PendingEvent>& events) {
  // Handlers can destroy this animator, swap its controller or restart a state; these three locals
  // let the loop notice it or survive it.
  Ref<Animator> self = this;
  const std::shared_ptr<const AnimatorGraph> keep = graph_;  // the events point into it
  const std::uint64_t generation = generation_;
  for (const PendingEvent& e : events) {
    // `self` has to be tested first, since the other two tests read members of the animator.
    if (!self || !isActiveAndEnabled() || generation_ != generation) return;
    RaiseEvent(e);
  }
}

void Animator::RaiseEvent(const PendingEvent& e) {
  GameObject& go = gameObject();
  const std::string& function = e.event->function;
  int receivers = 0;
  // Handlers may add components; walk by index over those there now.
  const std::size_t n = go.components().size();
  for (std::size_t i = 0; i < n && i < go.components().size(); ++i) {
    Component* c = go.components()[i].get();
    if (c->isDestroyed() || !c->typeInfo()) continue;
    const MethodInfo* m = c->typeInfo()->FindMethod(function, kAnimationEvent);
    if (!m) continue;
    ++receivers;
    std::span<const Value> args;
    // The argument is passed only to a method that takes one, and a null argument counts as none.
    if (m->arity > 0 && !e.event->argument.isNull())
      args = std::span<const Value>(&e.event->argument, 1);
    std::string error;
    // A failing handler is logged and the remaining components still get the event. It counts as a
    // receiver, so the message below stays away.
    if (!m->invoke(*c, args, error)) {
      app().log().Error("Animation event " + c->typeInfo()->name + "." + function + " of state '" +
                        e.state->name + "' on '" + go.name() + "' failed: " + error);
    }
  }
  if (receivers == 0) {
    app().log().Error("Animation event '" + function + "' of state '" + e.state->name + "' on '" +
                      go.name() + "' has no receiver");
  }
}

// ---- parameters ----

void Animator::Warn(const std::string& what) const {
  app().log().Warning("Animator on '" + gameObject().name() + "': " + what);
}

// Finds a parameter and checks its type, returning its index or -1 after a warning. Reads and
// writes go through here, so a wrong name or type is reported and does no more harm.
int Animator::Lookup(int id, std::string_view name, AnimatorParameterType type, bool read) const {
  const bool byName = !name.empty();
  int i = graph_ ? graph_->FindParameter(id) : -1;
  // Two names can share a hash; comparing the text keeps one from reaching the other's parameter.
  // Callers with only an id pass no name and skip this.
  if (i >= 0 && byName && graph_->parameters[static_cast<std::size_t>(i)].name != name) i = -1;
  if (i < 0) {
    std::string what = byName ? "no parameter named '" + std::string(name) + "'"
                              : "no parameter with id " + std::to_string(id);
    Warn(what + (controller_ ? " in controller '" + controller_->name() + "'"
                             : " (it has no controller)"));
    return -1;
  }
  const auto& p = graph_->parameters[static_cast<std::size_t>(i)];
  // A trigger may be read as a bool but not written as one, so SetBool on a trigger is refused.
  bool fits = p.type == type || (read && type == AnimatorParameterType::Bool &&
                                 p.type == AnimatorParameterType::Trigger);
  if (!fits) {
    Warn("parameter '" + p.name + "' is " + ParameterTypeName(p.type) + ", not " + ParameterTypeName(type));
    return -1;
  }
  return i;
}

template <class V>
void Animator::Write(int id, std::string_view name, AnimatorParameterType type, V Slot::*member,
                     V value) {
  // The index fits `params_` because ResetState sizes it from the same graph that Lookup searches.
  // On -1 nothing is written.
  if (int i = Lookup(id, name, type, false); i >= 0)
    params_[static_cast<std::size_t>(i)].*member = value;
}

template <class V>
V Animator::Read(int id, std::string_view name, AnimatorParameterType type, V Slot::*member) const {
  int i = Lookup(id, name, type, true);
  // A failed lookup reads as false or 0.
  return i >= 0 ? params_[static_cast<std::size_t>(i)].*member : V{};
}

using PT = AnimatorParameterType;

// The overloads by name hash it on each call and also pass the text for the collision check. Those
// by id take a StringToHash value and save that work.
void Animator::SetBool(std::string_view name, bool v) {
  Write(StringToHash(name), name, PT::Bool, &Slot::b, v);
}
void Animator::SetBool(int id, bool v) {
  Write(id, {}, PT::Bool, &Slot::b, v);
}
void Animator::SetInteger(std::string_view name, int v) {
  Write(StringToHash(name), name, PT::Int, &Slot::i, v);
}
void Animator::SetInteger(int id, int v) {
  Write(id, {}, PT::Int, &Slot::i, v);
}
void Animator::SetFloat(std::string_view name, float v) {
  Write(StringToHash(name), name, PT::Float, &Slot::f, v);
}
void Animator::SetFloat(int id, float v) {
  Write(id, {}, PT::Float, &Slot::f, v);
}
// A trigger lives in the bool slot and stays set over any number of frames until a transition uses
// it up or ResetTrigger clears it.
void Animator::SetTrigger(std::string_view name) {
  Write(StringToHash(name), name, PT::Trigger, &Slot::b, true);
}
void Animator::SetTrigger(int id) {
  Write(id, {}, PT::Trigger, &Slot::b, true);
}
void Animator::ResetTrigger(std::string_view name) {
  Write(StringToHash(name), name, PT::Trigger, &Slot::b, false);
}
void Animator::ResetTrigger(int id) {
  Write(id, {}, PT::Trigger, &Slot::b, false);
}
bool Animator::GetBool(std::string_view name) const {
  return Read(StringToHash(name), name, PT::Bool, &Slot::b);
}
bool Animator::GetBool(int id) const {
  return Read(id, {}, PT::Bool, &Slot::b);
}
int Animator::GetInteger(std::string_view name) const {
  return Read(StringToHash(name), name, PT::Int, &Slot::i);
}
int Animator::GetInteger(int id) const {
  return Read(id, {}, PT::Int, &Slot::i);
}
float Animator::GetFloat(std::string_view name) const {
  return Read(StringToHash(name), name, PT::Float, &Slot::f);
}
float Animator::GetFloat(int id) const {
  return Read(id, {}, PT::Float, &Slot::f);
}

// ---- states ----

int Animator::GetLayerIndex(std::string_view layerName) const {
  for (int i = 0; i < layerCount(); ++i) {
    if (graph_->layers[static_cast<std::size_t>(i)].name == layerName) return i;
  }
  // An unknown name gives -1 without a warning, unlike the lookups of parameters and states.
  return -1;
}

// The state methods below index the layers unchecked after this test, so it has to come first in
// each.
bool Animator::CheckLayer(int layer) const {
  if (layer >= 0 && layer < layerCount()) return true;
  Warn("there is no layer " + std::to_string(layer) +
       (controller_ ? " in controller '" + controller_->name() + "'" : " (it has no controller)"));
  return false;
}

AnimatorStateInfo Animator::Info(const AnimatorGraph::State& s, std::int64_t timeNs) const {
  AnimatorStateInfo info;
  info.name = s.name;
  info.tag = s.tag;
  info.fullPath = s.fullPath;
  info.shortNameHash = s.nameHash;
  info.fullPathHash = s.fullPathHash;
  info.tagHash = s.tagHash;
  // The whole part counts finished loops: 4.5 s into a 2 s state gives 2.25. The division is done
  // in double because float cannot hold long nanosecond counts exactly.
  info.normalizedTime =
      static_cast<float>(static_cast<double>(timeNs) / static_cast<double>(s.lengthNs));
  info.length = s.length;
  // The reported speed includes the animator's own, limited as in Advance.
  info.speed = s.speed * SafeSpeed(speed);
  info.loop = s.loop;
  return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (!CheckLayer(layer)) return {};
  const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
  // A layer with no state yields a default info and no warning.
  if (run.current < 0) return {};
  return Info(
      graph_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(run.current)],
      run.timeNs);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
  if (!CheckLayer(layer)) return {};
  const LayerRun& run = layers_[static_cast<std::size_t>(layer)];
  if (run.next < 0) return {};
  return Info(
      graph_->layers[static_cast<std::size_t>(layer)].states[static_cast<std::size_t>(run.next)],
      run.nextTimeNs);
}

bool Animator::IsInTransition(int layer) const {
  return CheckLayer(layer) && layers_[static_cast<std::size_t>(layer)].next >= 0;
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
  if (!CheckLayer(layer)) return;
  const auto& gl = graph_->layers[static_cast<std::size_t>(layer)];
  int s = AnimatorGraph::FindState(gl, stateName);
  if (s < 0) {
    Warn("layer '" + gl.name + "' has no state named '" + std::string(stateName) + "'");
    return;
  }
  // If a handler called Play, the rest of the old events are dropped.
  ++generation_;
  LayerRun& run = layers_[static_cast<std::size_t>(layer)];
  // Replacing the whole run ends any blend. Unlike Take, this leaves triggers set and collects no
  // events itself.
  run = LayerRun{};
  run.current = s;
  // NaN and infinity start at the beginning. A value of 1.5 in a 2 s state becomes 3 s, or
  // 3000000000 ns.
  float t = std::isfinite(normalizedTime) ? std::clamp(normalizedTime, 0.0f, 1000.0f) : 0.0f;
  run.timeNs =
      Clock::SecondsToNs(static_cast<double>(t) * gl.states[static_cast<std::size_t>(s)].length);
}

}  // namespace hf::engine
