/*
 * Keeps an object's effective activity and component list in step with its own flags, its parent
 * and the App. Changes of the active flag and of the parent meet in RefreshActive, which calls the
 * App only when the combined result differs from the stored one. Detached components can still be
 * in the list, so walks over it skip them.
 */
#include "engine/core/GameObject.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/data/TypeRegistry.h"

namespace hf::engine {

GameObject::GameObject(App& app, std::string name)
    : app_(app), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() {
  // Children are freed by the App; make sure none keeps a link to this transform.
  for (Transform* c : std::vector<Transform*>(transform_.children())) c->SetParent(nullptr, false);
}

bool GameObject::IsDetached(const Component& c) { return c.detached_; }

void GameObject::SetLayer(int layer) {
  layer = std::clamp(layer, 0, 31);
  if (layer == layer_) return;
  layer_ = layer;
  AppScope scope(app_);
  // Goes by index because a hook may attach a component, and a growing vector would invalidate
  // iterators.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    if (!components_[i]->detached_) components_[i]->OnLayerChanged();
  }
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  Transform* p = transform_.parent();
  RefreshActive(p ? p->gameObject().activeInHierarchy() : true);
}

void GameObject::RefreshActive(bool parentActive) {
  // An object that is not registered stays inactive whatever its own flag says.
  bool now = registered_ && !dead_ && activeSelf_ && parentActive;
  if (now == activeInHierarchy_) return;
  if (now) {
    app_.Activate(*this);
  } else {
    app_.Deactivate(*this);
  }
}

Component* GameObject::Attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->gameObject_ = this;
  app_.objects().Add(c);
  components_.push_back(std::move(component));
  // The owner link and table entry are set first, because the App may wake the component during
  // this call.
  if (registered_) app_.OnComponentAttached(*c);
  return c;
}

Component* GameObject::GetComponent(std::string_view typeName) const {
  for (auto& c : components_) {
    if (c->detached_) continue;
    // Climbs the base types, so a base type's name also finds components of derived types.
    for (const TypeInfo* t = c->typeInfo(); t; t = t->base) {
      if (t->name == typeName) return c.get();
    }
  }
  return nullptr;
}

void GameObject::OnParentChanged() {
  for (std::size_t i = 0; i < components_.size(); ++i) {
    if (!components_[i]->detached_) components_[i]->OnTransformParentChanged();
  }
  Transform* p = transform_.parent();
  RefreshActive(p ? p->gameObject().activeInHierarchy() : true);
}

}  // namespace hf::engine
