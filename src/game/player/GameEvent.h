// A multicast callback list. It starts with one handler that does nothing, so raising
// an event never needs a test for subscribers; handlers run in subscription order.
#pragma once

#include <functional>
#include <vector>

namespace hf {

template <class... A>
class GameEvent {
 public:
  GameEvent() { handlers_.emplace_back([](A...) {}); }
  void Subscribe(std::function<void(A...)> handler) { handlers_.push_back(std::move(handler)); }
  GameEvent& operator+=(std::function<void(A...)> handler) {
    Subscribe(std::move(handler));
    return *this;
  }
  void Invoke(A... args) const {
    // Handlers may subscribe others while running; those wait for the next raise.
    std::size_t n = handlers_.size();
    for (std::size_t i = 0; i < n; ++i) handlers_[i](args...);
  }
  std::size_t size() const { return handlers_.size(); }

 private:
  std::vector<std::function<void(A...)>> handlers_;
};

}  // namespace hf
