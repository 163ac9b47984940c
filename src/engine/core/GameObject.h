// A scene object: a name, a tag, a layer, an active flag, one Transform and an ordered
// list of components. Objects are created and destroyed through their App.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Transform.h"

namespace hf::engine {

class App;
class Component;

class GameObject final : public Object {
 public:
  GameObject(App& app, std::string name);
  ~GameObject() override;

  App& app() const { return app_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }

  int layer() const { return layer_; }
  // Layers are 0-31; components learn of the change at once (colliders refilter).
  void SetLayer(int layer);

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Components of objects that become active wake (first time) and are enabled; those
  // of objects that become inactive are disabled and lose their routines.
  void SetActive(bool active);

  // Scheduled for destruction at the end of the frame (still usable until then).
  bool destroyPending() const { return destroyPending_; }
  // Kept when another scene is loaded.
  bool persistent() const { return persistent_; }

  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  // Attaches an already constructed component; it wakes at once if the object is active.
  Component* Attach(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !IsDetached(*c)) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_) {
      if (auto* t = dynamic_cast<T*>(c.get()); t && !IsDetached(*c)) out.push_back(t);
    }
    return out;
  }
  // Depth-first from this object, parents before children.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children()) {
      if (T* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() {
    for (Transform* t = &transform_; t; t = t->parent()) {
      if (T* c = t->gameObject().GetComponent<T>()) return c;
    }
    return nullptr;
  }
  // By registered type name.
  Component* GetComponent(std::string_view typeName) const;

  // Called by Transform when the parent changes.
  void OnParentChanged();

 private:
  friend class App;
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) {
    if (!includeInactive && !activeInHierarchy_) return;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : transform_.children()) {
      child->gameObject().CollectInChildren<T>(out, includeInactive);
    }
  }
  static bool IsDetached(const Component& c);
  void RefreshActive(bool parentActive);

  App& app_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // becomes true when the App registers the object
  bool destroyPending_ = false;
  bool persistent_ = false;
  bool registered_ = false;
  bool dead_ = false;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace hf::engine
