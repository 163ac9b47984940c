// The loaded scene: its name, when it was loaded, and its systems (the physics world is
// one). Objects themselves are owned by the App; an object belongs to the scene unless it
// was marked to survive scene loads.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace hf::engine {

class App;

// A per-scene service that the App steps at fixed places in the frame.
class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  // After the FixedUpdate of all components, once per physics step.
  virtual void FixedStep(float /*dt*/) {}
};

class Scene {
 public:
  Scene(App& app, std::string name) : app_(app), name_(std::move(name)) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  App& app() const { return app_; }
  const std::string& name() const { return name_; }

  void AddSystem(std::unique_ptr<SceneSystem> system) { systems_.push_back(std::move(system)); }
  template <class T>
  T* GetSystem() const {
    for (auto& s : systems_) {
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<SceneSystem>>& systems() const { return systems_; }

 private:
  App& app_;
  std::string name_;
  std::vector<std::unique_ptr<SceneSystem>> systems_;
};

}  // namespace hf::engine
