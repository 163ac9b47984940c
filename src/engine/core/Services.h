// Typed service slots of an App: higher layers attach the room-network client and the
// service clients here, so the engine carries them without knowing their types.
#pragma once

#include <memory>
#include <typeindex>
#include <unordered_map>

namespace hf::engine {

class Services {
 public:
  template <class T>
  void Set(std::shared_ptr<T> service) {
    slots_[std::type_index(typeid(T))] = std::move(service);
  }
  template <class T>
  T* Get() const {
    auto it = slots_.find(std::type_index(typeid(T)));
    return it == slots_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  void Remove() {
    slots_.erase(std::type_index(typeid(T)));
  }
  void Clear() { slots_.clear(); }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace hf::engine
