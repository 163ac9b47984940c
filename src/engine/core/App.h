// One running instance of the game: what one phone runs. It owns the objects and the
// current scene, the clocks, input, settings store, resources, random generator, log,
// audio sink, routines and typed service slots, and steps them in a fixed frame order:
//
//   before-frame hooks (network delivery) -> input edges -> pending Starts
//   -> due physics steps (FixedUpdate, then scene systems: physics and its events)
//   -> pending Starts -> Update -> routines -> after-update hooks (animators)
//   -> LateUpdate -> destroy queue -> scene load -> end-of-frame hooks
//
// Many Apps live in one process; nothing here is shared between them.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Services.h"
#include "engine/math/Types.h"

namespace hf::engine {

class AudioSink;
class Component;
class Input;
class Resources;
class RoutineScheduler;
class SettingsStore;
class Template;
class TypeRegistry;

struct AppConfig {
  std::string label = "app";
  std::filesystem::path assetsDir;   // empty: the build's assets folder
  std::filesystem::path profileDir;  // empty: settings live in memory only
  bool scratchProfile = false;       // the profile is thrown away after the run: skip disk flushes
  std::uint64_t seed = 1;
  std::shared_ptr<const TypeRegistry> registry;  // null: engine types only
  bool echoLog = true;                           // forward log lines to spdlog
};

class App {
 public:
  explicit App(AppConfig config = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The App being stepped on this thread, or null.
  static App* Current();

  const std::string& label() const { return config_.label; }
  const AppConfig& config() const { return config_; }

  // Advances one frame of `dt` seconds.
  void Tick(float dt);

  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Log& log() { return log_; }
  Random& random() { return random_; }
  Input& input() { return *input_; }
  SettingsStore& settings() { return *settings_; }
  Resources& resources() { return *resources_; }
  AudioSink& audio() { return *audio_; }
  RoutineScheduler& routines() { return *routines_; }
  const TypeRegistry& registry() const { return *registry_; }
  Services& services() { return services_; }
  const Services& services() const { return services_; }
  ObjectTable& objects() { return table_; }
  Scene& scene() { return *scene_; }

  // Objects.
  GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
  // Builds a template; null (with an error logged) when it cannot be built.
  GameObject* Instantiate(const Template& t, Transform* parent = nullptr);
  GameObject* Instantiate(const Template& t, const Vector3& position, const Quaternion& rotation,
                          Transform* parent = nullptr);
  GameObject* Instantiate(std::string_view templateName, Transform* parent = nullptr);
  // Like Instantiate, with `prepare` called on the built root before anything in it is
  // awake (the room network gives views their ids there).
  GameObject* InstantiatePrepared(const Template& t, const Vector3& position,
                                  const Quaternion& rotation,
                                  const std::function<void(GameObject&)>& prepare);
  // At the end of this frame, or `delay` seconds of game time from now.
  void Destroy(GameObject* object, float delay = 0);
  void Destroy(Component* component, float delay = 0);
  // Now, with OnDisable and OnDestroy; never call it on an object whose hook is running.
  void DestroyImmediate(GameObject* object);
  void DontDestroyOnLoad(GameObject* object);

  // Look-ups over active objects, in creation order.
  GameObject* Find(std::string_view nameOrPath) const;
  GameObject* FindWithTag(std::string_view tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
  template <class T>
  T* FindObjectOfType() const {
    for (auto& o : objects_) {
      if (!o || !o->activeInHierarchy() || !o->registered_) continue;
      if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (auto& o : objects_) {
      if (!o || !o->activeInHierarchy() || !o->registered_) continue;
      for (T* t : o->GetComponents<T>()) out.push_back(t);
    }
    return out;
  }
  // Every live object, active or not, in creation order.
  std::vector<GameObject*> AllObjects() const;
  std::vector<GameObject*> RootObjects() const;

  // Scenes. LoadScene happens at the end of the frame; LoadSceneNow at once (outside a
  // frame). A scene that cannot be built leaves the current one in place and logs why.
  void LoadScene(std::string name);
  bool LoadSceneNow(const std::string& name);
  bool sceneLoadPending() const { return !pendingScene_.empty(); }

  // Extension points for the layers above.
  using SystemFactory = std::function<std::unique_ptr<SceneSystem>(Scene&)>;
  void AddSceneSystemFactory(SystemFactory factory);
  // `first`: ahead of the hooks added so far (a frame timer that must see the whole frame).
  int AddBeforeFrameHook(std::function<void()> hook, bool first = false);
  int AddAfterUpdateHook(std::function<void()> hook);
  int AddEndFrameHook(std::function<void()> hook);
  void RemoveHook(int id);
  int AddSceneLoadedListener(std::function<void(Scene&)> listener);
  // The app is paused or resumed by its owner (a phone going to the background).
  void SetPaused(bool paused);

  // Used by the object builder and GameObject; not for game code.
  GameObject* CreateStaged(std::string name);
  void Commit(const std::vector<GameObject*>& roots);
  void DiscardStaged(GameObject& root);
  void OnComponentAttached(Component& c);
  void Activate(GameObject& object);
  void Deactivate(GameObject& object);
  void QueueStart(Component& c);
  void* StaticSlot(std::size_t slot, std::shared_ptr<void> (*make)());

 private:
  struct DelayedDestroy {
    Ref<Object> target;
    bool isComponent;
    std::int64_t dueNs;
  };
  struct Hook {
    int id;
    std::function<void()> fn;
  };

  void RunPendingStarts();
  GameObject* Build(const Template& t, Transform* parent, const std::optional<Vector3>& position,
                    const std::optional<Quaternion>& rotation,
                    const std::function<void(GameObject&)>& prepare = {});
  template <bool Component::*Wants, void (Component::*Hook)()>
  void RunPhase(std::vector<Component*>& list);
  void Register(Component& c);
  void Wake(Component& c);
  void Sleep(Component& c);
  void MarkActive(GameObject& o, std::vector<GameObject*>& out);
  void WakeAll(const std::vector<GameObject*>& objects);
  void DiscardNow(GameObject& o);
  void RunFixedSteps();
  void ProcessDestroyQueue();
  void DestroyNow(GameObject& object);
  void DestroyNow(Component& component);
  void FreeObject(GameObject& object);
  void NewScene(std::string name);
  void RunHooks(std::vector<Hook>& hooks);
  void Compact();

  AppConfig config_;
  std::shared_ptr<const TypeRegistry> registry_;
  ObjectTable table_;
  Clock clock_;
  Log log_;
  Random random_;
  Services services_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<Resources> resources_;
  std::unique_ptr<AudioSink> audio_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::unique_ptr<Scene> scene_;

  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> behaviours_;  // every component, in creation order
  // The components of each phase, creation order; those without the hook drop out.
  std::vector<Component*> updaters_, lateUpdaters_, fixedUpdaters_;
  std::vector<Ref<Component>> pendingStart_;
  std::vector<GameObject*> destroyQueue_;
  std::vector<Component*> componentDestroyQueue_;
  std::vector<DelayedDestroy> delayedDestroys_;
  bool needsCompaction_ = false;
  std::string pendingScene_;

  std::vector<SystemFactory> systemFactories_;
  std::vector<Hook> beforeFrame_, afterUpdate_, endFrame_;
  std::vector<std::pair<int, std::function<void(Scene&)>>> sceneLoaded_;
  int nextHook_ = 1;
  std::vector<std::shared_ptr<void>> statics_;
  bool paused_ = false;
  bool inFrame_ = false;
};

// Makes `app` the current App of this thread for the scope's lifetime.
class AppScope {
 public:
  explicit AppScope(App& app);
  ~AppScope();
  AppScope(const AppScope&) = delete;
  AppScope& operator=(const AppScope&) = delete;

 private:
  App* previous_;
};

// Log shortcuts for game code: they write to the current App's log.
struct Debug {
  static void Log(std::string text);
  static void LogWarning(std::string text);
  static void LogError(std::string text);
};

}  // namespace hf::engine
