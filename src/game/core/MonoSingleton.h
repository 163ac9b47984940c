// Base of scene singletons: T::Instance() is the first active T of the current App's
// scene, found on first use and cached until it is destroyed, so each newly loaded
// scene gets its own instance without any registration.
#pragma once

#include "engine/core/App.h"
#include "engine/core/AppStatic.h"
#include "engine/core/Object.h"

namespace hf {

template <class T>
class MonoSingleton {
 public:
  static T* Instance() {
    engine::App* app = engine::App::Current();
    if (!app) return nullptr;
    engine::Ref<T>& cached = instance.Get(*app);
    if (!cached) cached = app->FindObjectOfType<T>();
    return cached.Get();
  }

 protected:
  static inline engine::AppStatic<engine::Ref<T>> instance;
};

}  // namespace hf
