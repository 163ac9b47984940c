// Builds objects from definitions: all of them or none. Objects are made in a staging
// state (no hooks run), their fields are read and references resolved, and only when
// nothing went wrong are they committed to the App, which then wakes them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/data/ObjectDef.h"
#include "engine/math/Types.h"

namespace hf::engine {

class App;
class GameObject;
class Transform;

class ObjectBuilder {
 public:
  explicit ObjectBuilder(App& app) : app_(app) {}

  // Stages the scene's objects for the caller to commit. False (nothing left) on any error.
  bool StageScene(const SceneDef& scene, std::vector<GameObject*>& roots,
                  std::vector<std::string>& errors);
  // One template instance. Null (nothing built) on any error.
  // `prepare` sees the built objects before any of them is awake.
  GameObject* BuildTemplate(const Template& t, Transform* parent, const std::optional<Vector3>& position,
                            const std::optional<Quaternion>& rotation, std::vector<std::string>& errors,
                            const std::function<void(GameObject&)>& prepare = {});

 private:
  App& app_;
};

}  // namespace hf::engine
