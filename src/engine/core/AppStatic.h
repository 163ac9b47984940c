// Per-App statics. A static field of the game (a controller's Instance, a cache) is
// declared as an AppStatic and holds one value per App: two Apps in one process never
// see each other's values, and Apps may be stepped on different threads.
//
//   static inline AppStatic<Ref<GameManager>> Instance;
//   Instance.Get() = this;              // the current App's slot
#pragma once

#include <cstddef>
#include <memory>

namespace hf::engine {

class App;

namespace detail {
// Hands out slot numbers; each AppStatic takes one when it is constructed.
std::size_t NextAppStaticSlot();
// The slot's storage in `app`, made with `make` on first use.
void* AppStaticStorage(App& app, std::size_t slot, std::shared_ptr<void> (*make)());
App& CurrentAppOrDie();
}  // namespace detail

template <class T>
class AppStatic {
 public:
  AppStatic() : slot_(detail::NextAppStaticSlot()) {}
  AppStatic(const AppStatic&) = delete;
  AppStatic& operator=(const AppStatic&) = delete;

  T& Get(App& app) const {
    return *static_cast<T*>(detail::AppStaticStorage(app, slot_, &Make));
  }
  // The value of the App being stepped on this thread.
  T& Get() const { return Get(detail::CurrentAppOrDie()); }
  T* operator->() const { return &Get(); }
  T& operator*() const { return Get(); }
  AppStatic& operator=(const T& value) {
    Get() = value;
    return *this;
  }

 private:
  static std::shared_ptr<void> Make() { return std::make_shared<T>(); }
  std::size_t slot_;
};

}  // namespace hf::engine
