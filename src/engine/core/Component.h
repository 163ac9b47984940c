// Base of every behaviour attached to a GameObject. The App calls the lifecycle hooks:
// Awake when the object first becomes active, OnEnable/OnDisable as the component's
// enabled flag and the object's activity change, Start before its first frame, then
// FixedUpdate every physics step, Update every frame and LateUpdate after all Updates,
// and OnDestroy when it is destroyed. A hook that is not overridden costs one call ever.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/routines/Routine.h"

namespace hf::physics {
class Collider;
struct ControllerColliderHit;
}  // namespace hf::physics

namespace hf::engine {

class App;
struct TypeInfo;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override = default;

  GameObject& gameObject() const { return *gameObject_; }
  Transform& transform() const { return gameObject_->transform(); }
  App& app() const { return gameObject_->app(); }
  const std::string& name() const { return gameObject_->name(); }
  // The registered type, or null for a type the registry does not know.
  const TypeInfo* typeInfo() const { return typeInfo_; }

  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool isActiveAndEnabled() const { return enabledCalled_; }
  bool started() const { return started_; }
  // Destroyed: no longer found on its object, its Refs read as none.
  bool isDestroyed() const { return detached_; }

  template <class T>
  T* GetComponent() const {
    return gameObject_->GetComponent<T>();
  }

  // Routines run after Update each frame; they end with the object (destroyed or
  // deactivated), not with the enabled flag. A start on an inactive object is refused.
  RoutineHandle StartCoroutine(Routine routine);
  RoutineHandle StartCoroutine(std::string name, Routine routine);
  // Starts the routine the registry knows for this type under `name`.
  RoutineHandle StartCoroutine(std::string_view name);
  void StopCoroutine(std::string_view name);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();

  // Delayed and repeated calls; CancelInvoke stops them, StopAllCoroutines does not.
  void Invoke(std::string name, std::function<void()> action, float delay);
  void InvokeRepeating(std::string name, std::function<void()> action, float delay, float rate);
  void CancelInvoke();
  void CancelInvoke(std::string_view name);
  bool IsInvoking(std::string_view name) const;

  // Lifecycle hooks.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void Update() { wantsUpdate_ = false; }
  virtual void LateUpdate() { wantsLateUpdate_ = false; }
  virtual void FixedUpdate() { wantsFixedUpdate_ = false; }
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(physics::Collider& /*other*/) {}
  virtual void OnTriggerExit(physics::Collider& /*other*/) {}
  virtual void OnControllerColliderHit(const physics::ControllerColliderHit& /*hit*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}

  // Engine-side notifications for platform components (colliders, animators).
  virtual void OnLayerChanged() {}
  virtual void OnTransformParentChanged() {}
  // A persistent object has been carried into a newly loaded scene.
  virtual void OnSceneChanged() {}

 private:
  friend class App;
  friend class GameObject;
  friend class RoutineScheduler;
  friend class TypeRegistry;

  GameObject* gameObject_ = nullptr;
  const TypeInfo* typeInfo_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enabledCalled_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyPending_ = false;
  bool detached_ = false;
  bool wantsUpdate_ = true;
  bool wantsLateUpdate_ = true;
  bool wantsFixedUpdate_ = true;
  int routineCount_ = 0;
};

}  // namespace hf::engine
