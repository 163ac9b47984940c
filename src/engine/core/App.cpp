/*
 * Drives one game instance: it owns the objects, runs their components' lifecycle calls, steps the
 * frame and swaps scenes. Objects start out staged and hidden from look-ups; Commit registers,
 * activates and wakes them, and Start follows in a Tick. Destroying runs the last callbacks and
 * marks things dead or detached, but memory is freed only in Compact, once no frame phase is
 * walking the lists. AppScope sets the thread's current App, which per-App statics and Debug rely
 * on.
 */
#include "engine/core/App.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "engine/EngineTypes.h"
#include "engine/audio/AudioSink.h"
#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/data/ObjectBuilder.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeRegistry.h"
#include "engine/input/Input.h"
#include "engine/routines/RoutineScheduler.h"
#include "engine/settings/SettingsStore.h"

#ifndef HF_DEFAULT_ASSETS_DIR
#define HF_DEFAULT_ASSETS_DIR "assets"
#endif

namespace hf::engine {

namespace {
thread_local App* tCurrent = nullptr;

// The configured path wins, then HF_ASSETS_DIR, then the built-in default. A variable set to an
// empty string counts as not set.
std::filesystem::path ResolveAssetsDir(const std::filesystem::path& configured) {
  if (!configured.empty()) return configured;
  if (const char* env = std::getenv("HF_ASSETS_DIR"); env && *env) return env;
  return HF_DEFAULT_ASSETS_DIR;
}

std::int64_t SecondsToNs(float s) {
  return Clock::SecondsToNs(s);
}
}  // namespace

namespace detail {
// Slots are numbered per process, not per App: a static has the same index in every App, and each
// App keeps its own value there.
std::size_t NextAppStaticSlot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}
void* AppStaticStorage(App& app, std::size_t slot, std::shared_ptr<void> (*make)()) {
  return app.StaticSlot(slot, make);
}
App& CurrentAppOrDie() {
  App* a = App::Current();
  if (!a) {
    std::fputs("hordefall: a per-app static was used with no current App\n", stderr);
    std::abort();
  }
  return *a;
}
}  // namespace detail

App* App::Current() { return tCurrent; }

// Scopes nest: with A current, a scope for B makes B current and its end brings A back. They must
// end in reverse order.
AppScope::AppScope(App& app) : previous_(tCurrent) { tCurrent = &app; }
AppScope::~AppScope() { tCurrent = previous_; }

App::App(AppConfig config)
    : config_(std::move(config)), log_(config_.label), random_(config_.seed) {
  registry_ = config_.registry ? config_.registry : EngineRegistry();
  log_.SetEcho(config_.echoLog);
  log_.SetClock([this] { return static_cast<double>(clock_.realtimeSinceStartup()); });
  input_ = std::make_unique<Input>();
  settings_ = std::make_unique<SettingsStore>(
      config_.profileDir.empty() ? std::filesystem::path() : config_.profileDir / "settings.json", log_,
      config_.scratchProfile ? Durability::Scratch : Durability::Durable);
  resources_ = std::make_unique<Resources>(*this, ResolveAssetsDir(config_.assetsDir));
  audio_ = std::make_unique<AudioSink>();
  routines_ = std::make_unique<RoutineScheduler>(clock_, log_);
  scene_ = std::make_unique<Scene>(*this, "");
}

// Runs while the services and the scene still exist, since OnDisable and OnDestroy handlers may
// use them. Registered trees get those callbacks; whatever is alive after that is only discarded.
// Compact then frees the objects before the scene goes.
App::~App() {
  AppScope scope(*this);
  routines_->StopAllEntries();
  for (GameObject* root : RootObjects()) DestroyNow(*root);
  for (auto& o : objects_) {
    if (o && !o->dead_) DiscardNow(*o);  // staged objects never committed
  }
  needsCompaction_ = true;
  Compact();
  scene_.reset();
}

void* App::StaticSlot(std::size_t slot, std::shared_ptr<void> (*make)()) {
  if (statics_.size() <= slot) statics_.resize(slot + 1);
  // The right side of an assignment is evaluated first, so make() may itself use another static
  // and grow statics_ before this element is looked up.
  if (!statics_[slot]) statics_[slot] = make();
  return statics_[slot].get();
}

// ---- frame ----

void App::Tick(float dt) {
  AppScope scope(*this);
  inFrame_ = true;
  clock_.BeginFrame(dt);
  log_.Flush();
  RunHooks(beforeFrame_);
  input_->BeginFrame();
  RunPendingStarts();
  RunFixedSteps();
  RunPendingStarts();
  RunPhase<&Component::wantsUpdate_, &Component::Update>(updaters_);
  routines_->ResumeDue();
  RunHooks(afterUpdate_);
  RunPhase<&Component::wantsLateUpdate_, &Component::LateUpdate>(lateUpdaters_);
  // Objects destroyed during the phases stay allocated up to here, so the raw pointers in the
  // phase lists hold even when a handler destroys its own object.
  ProcessDestroyQueue();
  // Cleared before the scene change, or LoadSceneNow would take itself to be inside the frame and
  // only queue the name again.
  inFrame_ = false;
  if (!pendingScene_.empty()) {
    // Taken out first, so a LoadScene made by a handler during the load is kept for the next
    // frame. Of several requests in one frame, the last wins.
    std::string name = std::exchange(pendingScene_, {});
    LoadSceneNow(name);
  }
  input_->EndFrame();
  RunHooks(endFrame_);
}

void App::RunFixedSteps() {
  while (clock_.NextFixedStepDue()) {
    clock_.EnterFixedStep();
    RunPhase<&Component::wantsFixedUpdate_, &Component::FixedUpdate>(fixedUpdaters_);
    float step = clock_.fixedDeltaTime();
    for (std::size_t i = 0; i < scene_->systems().size(); ++i) scene_->systems()[i]->FixedStep(step);
    clock_.LeaveFixedStep();
    // An object made in one step gets its Start before the next step, so its FixedUpdate needn't
    // wait for another frame.
    RunPendingStarts();
  }
}

template <bool Component::*Wants, void (Component::*Hook)()>
void App::RunPhase(std::vector<Component*>& list) {
  // A component whose hook is the engine's empty one turns its flag off on the first
  // call and is dropped from the list, so the frame only walks real work.
  bool prune = false;
  // The size is read again each round because a hook may add components to the list. Those are
  // passed over for now, as their started_ is still false.
  for (std::size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    if (c->detached_ || !(c->*Wants)) {
      prune = true;
      continue;
    }
    if (c->started_ && c->enabledCalled_) {
      (c->*Hook)();
      if (!(c->*Wants)) prune = true;
    }
  }
  if (prune) std::erase_if(list, [](Component* c) { return c->detached_ || !(c->*Wants); });
}

void App::Register(Component& c) {
  if (!c.typeInfo_) c.typeInfo_ = registry_->Find(std::type_index(typeid(c)));
  behaviours_.push_back(&c);
  // Every component joins all three phase lists; RunPhase weeds out those without the hook after
  // one call.
  updaters_.push_back(&c);
  lateUpdaters_.push_back(&c);
  fixedUpdaters_.push_back(&c);
}

void App::RunPendingStarts() {
  // Start may create objects whose components queue more Starts; the loop goes on until a round
  // adds none, so all of them run before the next phase.
  while (!pendingStart_.empty()) {
    std::vector<Ref<Component>> batch = std::move(pendingStart_);
    pendingStart_.clear();
    for (auto& ref : batch) {
      Component* c = ref.Get();
      if (!c) continue;
      // Cleared even when the Start is then skipped: a component disabled before its first Start
      // must be able to queue again when Wake next enables it.
      c->startQueued_ = false;
      if (c->started_ || !c->enabledCalled_) continue;
      c->started_ = true;
      c->Start();
    }
  }
}

void App::QueueStart(Component& c) {
  if (c.startQueued_ || c.started_) return;
  c.startQueued_ = true;
  pendingStart_.emplace_back(&c);
}

void App::RunHooks(std::vector<Hook>& hooks) {
  for (std::size_t i = 0; i < hooks.size(); ++i) {
    if (!hooks[i].fn) continue;
    auto fn = hooks[i].fn;  // the vector may grow while it runs
    fn();
  }
  std::erase_if(hooks, [](const Hook& h) { return !h.fn; });
}

// ---- lifecycle ----

void App::Wake(Component& c) {
  if (c.detached_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.Awake();
  }
  if (c.detached_ || !c.gameObject_->activeInHierarchy_) return;
  // enabledCalled_ pairs each OnEnable with one OnDisable. It is set before the call, so a nested
  // Wake doesn't repeat it.
  if (c.enabled_ && !c.enabledCalled_) {
    c.enabledCalled_ = true;
    c.OnEnable();
    if (!c.started_) QueueStart(c);
  }
}

void App::Sleep(Component& c) {
  if (c.enabledCalled_) {
    c.enabledCalled_ = false;
    c.OnDisable();
  }
  // Outside the condition, so routines of a component that is not enabled stop as well when its
  // object goes inactive.
  routines_->StopEverything(c);
}

void App::MarkActive(GameObject& o, std::vector<GameObject*>& out) {
  o.activeInHierarchy_ = true;
  out.push_back(&o);
  for (Transform* t : o.transform_.children()) {
    GameObject& child = t->gameObject();
    // A child switched off itself ends the walk there, so its descendants stay inactive too. For A
    // with children B (off) and C, the list becomes A, C.
    if (child.registered_ && !child.dead_ && child.activeSelf_ && !child.activeInHierarchy_) {
      MarkActive(child, out);
    }
  }
}

void App::WakeAll(const std::vector<GameObject*>& objects) {
  // Every object is active before the first Awake, so Awake can find the others.
  for (GameObject* o : objects) {
    // Awake may add components and so extend this vector. The active check ends the object's turn
    // if an earlier component switched it off.
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      if (!o->activeInHierarchy_) break;
      Wake(*o->components_[i]);
    }
  }
}

void App::Activate(GameObject& object) {
  AppScope scope(*this);
  std::vector<GameObject*> objects;
  MarkActive(object, objects);
  WakeAll(objects);
}

void App::Deactivate(GameObject& object) {
  AppScope scope(*this);
  std::vector<GameObject*> objects;
  // Mark the whole subtree inactive first, then disable children before parents.
  auto mark = [&](auto& self, GameObject& o) -> void {
    if (!o.activeInHierarchy_) return;
    o.activeInHierarchy_ = false;
    objects.push_back(&o);
    for (Transform* t : o.transform_.children()) self(self, t->gameObject());
  };
  mark(mark, object);
  // Marking stored parents first, so walking backwards reaches children first: P with child C is
  // stored as P, C and put to sleep as C, P. Components also go last to first.
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    auto& comps = (*it)->components_;
    for (std::size_t i = comps.size(); i-- > 0;) {
      if (i < comps.size() && !comps[i]->detached_) Sleep(*comps[i]);
    }
  }
}

void App::OnComponentAttached(Component& c) {
  AppScope scope(*this);
  Register(c);
  if (c.gameObject_->activeInHierarchy_) Wake(c);
}

// ---- objects ----

GameObject* App::CreateStaged(std::string name) {
  // The object enters the id table at once, so a Ref can point to it, but look-ups pass over it
  // until Commit sets registered_.
  auto o = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = o.get();
  table_.Add(raw);
  objects_.push_back(std::move(o));
  return raw;
}

void App::Commit(const std::vector<GameObject*>& roots) {
  // Works in three rounds over all roots: register everything, mark everything active, then wake.
  // An Awake in the first root can therefore find objects of the last one.
  AppScope scope(*this);
  auto registerTree = [&](auto& self, GameObject& o) -> void {
    o.registered_ = true;
    for (auto& c : o.components_) Register(*c);
    for (Transform* t : o.transform_.children()) self(self, t->gameObject());
  };
  for (GameObject* r : roots) registerTree(registerTree, *r);
  std::vector<GameObject*> woken;
  for (GameObject* r : roots) {
    Transform* p = r->transform_.parent();
    bool parentActive = p ? p->gameObject().activeInHierarchy_ : true;
    if (r->activeSelf_ && parentActive && !r->activeInHierarchy_) MarkActive(*r, woken);
  }
  WakeAll(woken);
}

void App::DiscardNow(GameObject& o) {
  // Unlike DestroyNow, this calls no OnDisable or OnDestroy, since a staged object has not been
  // woken.
  if (o.dead_) return;
  for (Transform* t : std::vector<Transform*>(o.transform_.children())) DiscardNow(t->gameObject());
  o.dead_ = true;
  for (auto& c : o.components_) {
    c->detached_ = true;
    table_.Remove(c.get());
  }
  table_.Remove(&o);
  o.transform_.SetParent(nullptr, false);
  needsCompaction_ = true;
}

void App::DiscardStaged(GameObject& root) {
  DiscardNow(root);
  if (!inFrame_) Compact();
}

GameObject* App::CreateGameObject(std::string name, Transform* parent) {
  GameObject* o = CreateStaged(std::move(name));
  if (parent) o->transform_.SetParent(parent, false);
  Commit({o});
  return o;
}

GameObject* App::Build(const Template& t, Transform* parent, const std::optional<Vector3>& position,
                       const std::optional<Quaternion>& rotation,
                       const std::function<void(GameObject&)>& prepare) {
  std::vector<std::string> errors;
  GameObject* o = ObjectBuilder(*this).BuildTemplate(t, parent, position, rotation, errors, prepare);
  for (auto& e : errors) log_.Error(e);
  if (!o) log_.Error("Instantiate: template '" + t.name + "' could not be built");
  return o;
}

GameObject* App::Instantiate(const Template& t, Transform* parent) {
  return Build(t, parent, std::nullopt, std::nullopt);
}

GameObject* App::Instantiate(const Template& t, const Vector3& position, const Quaternion& rotation,
                             Transform* parent) {
  return Build(t, parent, position, rotation);
}

GameObject* App::InstantiatePrepared(const Template& t, const Vector3& position,
                                     const Quaternion& rotation,
                                     const std::function<void(GameObject&)>& prepare) {
  return Build(t, nullptr, position, rotation, prepare);
}

GameObject* App::Instantiate(std::string_view templateName, Transform* parent) {
  const Template* t = resources_->LoadTemplate(templateName);
  return t ? Instantiate(*t, parent) : nullptr;
}

void App::Destroy(GameObject* object, float delay) {
  // Skips null and anything already destroyed: DestroyNow takes the id out of the table, while the
  // memory lives on until Compact. The pointer is read here, so it must not outlive that.
  if (!object || table_.Get(object->id()) != object) return;
  if (delay > 0) {
    // Held as a Ref, as the object may be gone when this falls due. destroyPending_ stays unset,
    // so a later Destroy without delay still acts sooner.
    delayedDestroys_.push_back({Ref<Object>(object), false, clock_.nowNs() + SecondsToNs(delay)});
    return;
  }
  if (object->destroyPending_) return;
  object->destroyPending_ = true;
  destroyQueue_.push_back(object);
}

void App::Destroy(Component* component, float delay) {
  if (!component || table_.Get(component->id()) != component) return;
  if (delay > 0) {
    delayedDestroys_.push_back({Ref<Object>(component), true, clock_.nowNs() + SecondsToNs(delay)});
    return;
  }
  if (component->destroyPending_) return;
  component->destroyPending_ = true;
  componentDestroyQueue_.push_back(component);
}

void App::DestroyImmediate(GameObject* object) {
  if (!object || table_.Get(object->id()) != object) return;
  AppScope scope(*this);
  DestroyNow(*object);
  if (!inFrame_) Compact();
}

void App::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  // Marks the root because LoadSceneNow reads the flag on roots only and destroys whole trees.
  object->transform_.root().gameObject().persistent_ = true;
}

void App::DestroyNow(GameObject& o) {
  if (o.dead_) return;
  // Children go first, OnDestroy included. The loop walks a copy because each child leaves this
  // list through SetParent.
  for (Transform* t : std::vector<Transform*>(o.transform_.children())) DestroyNow(t->gameObject());
  // Set before this object's handlers run, so one that destroys its own object again returns at
  // once.
  o.dead_ = true;
  if (o.activeInHierarchy_) {
    o.activeInHierarchy_ = false;
    for (std::size_t i = o.components_.size(); i-- > 0;) {
      if (i < o.components_.size() && !o.components_[i]->detached_) Sleep(*o.components_[i]);
    }
  }
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.detached_) continue;
    // Needed besides Sleep: an inactive object never gets there, and another component's OnDisable
    // may since have started a routine on this one.
    routines_->StopEverything(c);
    if (c.awoken_) c.OnDestroy();
    c.detached_ = true;
    table_.Remove(&c);
  }
  table_.Remove(&o);
  o.registered_ = false;
  o.transform_.SetParent(nullptr, false);
  needsCompaction_ = true;
}

void App::DestroyNow(Component& c) {
  if (c.detached_) return;
  if (c.gameObject_->activeInHierarchy_) Sleep(c);
  routines_->StopEverything(c);
  if (c.awoken_) c.OnDestroy();
  c.detached_ = true;
  table_.Remove(&c);
  needsCompaction_ = true;
}

void App::ProcessDestroyQueue() {
  std::int64_t now = clock_.nowNs();
  for (std::size_t i = 0; i < delayedDestroys_.size(); ++i) {
    DelayedDestroy d = delayedDestroys_[i];
    if (d.dueNs > now) continue;
    if (Object* target = d.target.Get()) {
      if (d.isComponent) {
        Destroy(static_cast<Component*>(target));
      } else {
        Destroy(static_cast<GameObject*>(target));
      }
    }
  }
  std::erase_if(delayedDestroys_, [&](const DelayedDestroy& d) { return d.dueNs <= now || !d.target; });
  // OnDisable and OnDestroy may queue further destroys. Swapping each queue out lets them append
  // to a fresh one, and the loop repeats until both are empty.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    auto objects = std::exchange(destroyQueue_, {});
    for (GameObject* o : objects) {
      // If the queue holds P and then its child C, destroying P takes C along; the look-up of C's
      // id then fails and C is skipped.
      if (table_.Get(o->id()) == o) DestroyNow(*o);
    }
    auto components = std::exchange(componentDestroyQueue_, {});
    for (Component* c : components) {
      if (table_.Get(c->id()) == c) DestroyNow(*c);
    }
  }
  Compact();
}

void App::Compact() {
  if (!needsCompaction_) return;
  needsCompaction_ = false;
  auto detached = [](Component* c) { return c->detached_; };
  // The lists hold raw pointers and the test reads through them, so they must be pruned before the
  // components are freed below.
  std::erase_if(behaviours_, detached);
  std::erase_if(updaters_, detached);
  std::erase_if(lateUpdaters_, detached);
  std::erase_if(fixedUpdaters_, detached);
  for (auto& o : objects_) {
    if (!o->dead_) {
      std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->detached_; });
    }
  }
  std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->dead_; });
}

// ---- look-ups ----

GameObject* App::Find(std::string_view path) const {
  // "Gun/Muzzle" splits into "Gun" and "Muzzle" and is searched below active roots named Gun;
  // plain "Gun" matches an active object at any depth. The earliest created match wins, and a root
  // lacking the rest doesn't end the search.
  std::string_view head = path;
  std::string_view rest;
  if (auto slash = path.find('/'); slash != std::string_view::npos) {
    head = path.substr(0, slash);
    rest = path.substr(slash + 1);
  }
  for (auto& o : objects_) {
    if (!o->registered_ || !o->activeInHierarchy_ || o->name_ != head) continue;
    if (rest.empty()) return o.get();
    if (o->transform_.parent()) continue;  // a path starts at a root
    Transform* t = o->transform_.Find(rest);
    if (t && t->gameObject().activeInHierarchy_) return &t->gameObject();
  }
  return nullptr;
}

GameObject* App::FindWithTag(std::string_view tag) const {
  for (auto& o : objects_) {
    if (o->registered_ && o->activeInHierarchy_ && o->tag_ == tag) return o.get();
  }
  return nullptr;
}

std::vector<GameObject*> App::FindGameObjectsWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  for (auto& o : objects_) {
    if (o->registered_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
  }
  return out;
}

std::vector<GameObject*> App::AllObjects() const {
  // Inactive objects are included, staged ones are not. The result is a copy, so creating objects
  // doesn't disturb a caller's loop.
  std::vector<GameObject*> out;
  for (auto& o : objects_) {
    if (o->registered_ && !o->dead_) out.push_back(o.get());
  }
  return out;
}

std::vector<GameObject*> App::RootObjects() const {
  std::vector<GameObject*> out;
  for (auto& o : objects_) {
    if (o->registered_ && !o->dead_ && !o->transform_.parent()) out.push_back(o.get());
  }
  return out;
}

// ---- scenes ----

void App::LoadScene(std::string name) { pendingScene_ = std::move(name); }

bool App::LoadSceneNow(const std::string& name) {
  if (inFrame_) {
    // Here the true result means only that the load is queued; it runs after this frame's phases
    // and may still fail.
    LoadScene(name);
    return true;
  }
  AppScope scope(*this);
  std::vector<std::string> errors;
  auto def = resources_->LoadScene(name, &errors);
  std::vector<GameObject*> roots;
  // The new scene is built aside first, so a broken file leaves the current one running.
  if (!def || !ObjectBuilder(*this).StageScene(*def, roots, errors)) {
    for (auto& e : errors) log_.Error(e);
    log_.Error("Scene '" + name + "' couldn't be loaded");
    Compact();
    return false;
  }
  std::vector<GameObject*> staged(roots.begin(), roots.end());
  for (GameObject* root : RootObjects()) {
    if (!root->persistent_) DestroyNow(*root);
  }
  Compact();
  NewScene(name);
  clock_.MarkLevelLoaded();
  // Comes before Commit, so only objects that outlived the change hear of it, and they find the
  // new scene and its systems in place.
  for (GameObject* o : AllObjects()) {
    for (auto& c : o->components_) {
      if (!c->detached_) c->OnSceneChanged();
    }
  }
  Commit(staged);
  auto listeners = sceneLoaded_;
  for (auto& [id, fn] : listeners) fn(*scene_);
  return true;
}

void App::NewScene(std::string name) {
  scene_ = std::make_unique<Scene>(*this, std::move(name));
  for (auto& f : systemFactories_) {
    if (auto s = f(*scene_)) scene_->AddSystem(std::move(s));
  }
}

void App::AddSceneSystemFactory(SystemFactory factory) {
  // The current scene gets its system at once, later ones through NewScene. The call must precede
  // the move below.
  if (auto s = factory(*scene_)) scene_->AddSystem(std::move(s));
  systemFactories_.push_back(std::move(factory));
}

int App::AddBeforeFrameHook(std::function<void()> hook, bool first) {
  if (first) {
    beforeFrame_.insert(beforeFrame_.begin(), {nextHook_, std::move(hook)});
  } else {
    beforeFrame_.push_back({nextHook_, std::move(hook)});
  }
  // One counter serves every list, so RemoveHook can find a hook by id alone.
  return nextHook_++;
}
int App::AddAfterUpdateHook(std::function<void()> hook) {
  afterUpdate_.push_back({nextHook_, std::move(hook)});
  return nextHook_++;
}
int App::AddEndFrameHook(std::function<void()> hook) {
  endFrame_.push_back({nextHook_, std::move(hook)});
  return nextHook_++;
}
void App::RemoveHook(int id) {
  for (auto* list : {&beforeFrame_, &afterUpdate_, &endFrame_}) {
    for (auto& h : *list) {
      // Emptied, not erased: RunHooks may be walking this very list, and erasing would shift
      // entries under its index. It drops the empty ones after its loop.
      if (h.id == id) h.fn = nullptr;
    }
  }
}

int App::AddSceneLoadedListener(std::function<void(Scene&)> listener) {
  sceneLoaded_.emplace_back(nextHook_, std::move(listener));
  return nextHook_++;
}

void App::SetPaused(bool paused) {
  if (paused_ == paused) return;
  paused_ = paused;
  AppScope scope(*this);
  for (std::size_t i = 0; i < behaviours_.size(); ++i) {
    Component* c = behaviours_[i];
    if (c->enabledCalled_ && !c->detached_) c->OnApplicationPause(paused);
  }
}

// ---- logging shortcuts ----

void Debug::Log(std::string text) {
  // Without a current App on this thread the text is dropped, where a per-App static would abort.
  if (App* a = App::Current()) a->log().Info(std::move(text));
}
void Debug::LogWarning(std::string text) {
  if (App* a = App::Current()) a->log().Warning(std::move(text));
}
void Debug::LogError(std::string text) {
  if (App* a = App::Current()) a->log().Error(std::move(text));
}

}  // namespace hf::engine
