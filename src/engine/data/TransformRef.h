// A reference to a Transform that reads as none once its object is destroyed.
#pragma once

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace hf::engine {

class TransformRef {
 public:
  TransformRef() = default;
  TransformRef(std::nullptr_t) {}
  TransformRef(Transform* t) : object_(t ? &t->gameObject() : nullptr) {}  // NOLINT
  Transform* Get() const {
    GameObject* go = object_.Get();
    return go ? &go->transform() : nullptr;
  }
  Transform* operator->() const { return Get(); }
  Transform& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const TransformRef& o) const { return Get() == o.Get(); }
  bool operator==(const Transform* t) const { return Get() == t; }

 private:
  Ref<GameObject> object_;
};

}  // namespace hf::engine
