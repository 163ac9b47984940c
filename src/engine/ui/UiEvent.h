// A widget event (a click, a value change): persistent calls read from data files, then
// runtime listeners added in code, called in that order each time the event fires.
//
//   slider->onValueChanged.AddListener([](float v) { ... });
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "engine/data/FieldCodec.h"
#include "engine/data/ValueCodec.h"
#include "engine/ui/PersistentCall.h"

namespace hf::engine {

template <class... A>
class UiEvent {
 public:
  using Listener = std::function<void(A...)>;

  // Returns an id for RemoveListener.
  int AddListener(Listener listener) {
    int id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
  }
  // Runtime listeners only; the persistent calls of the data file stay.
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t listenerCount() const { return listeners_.size(); }

  const std::vector<PersistentCall>& persistentCalls() const { return persistent_; }
  void SetPersistentCalls(std::vector<PersistentCall> calls) { persistent_ = std::move(calls); }

  void Invoke(A... args) const {
    // Copies first: a listener may add or remove listeners, or destroy the widget.
    std::vector<PersistentCall> persistent = persistent_;
    std::vector<std::pair<int, Listener>> listeners = listeners_;
    if (!persistent.empty()) {
      ValueArray values = PackValues(args...);
      for (const PersistentCall& call : persistent) InvokePersistentCall(call, values);
    }
    for (auto& [id, fn] : listeners) fn(args...);
  }

 private:
  std::vector<PersistentCall> persistent_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 1;
};

template <class... A>
struct FieldCodec<UiEvent<A...>> {
  static bool Read(const Json& j, UiEvent<A...>& out, const FieldReader& r) {
    std::vector<PersistentCall> calls;
    if (!ReadPersistentCalls(j, calls, sizeof...(A), r)) return false;
    out.SetPersistentCalls(std::move(calls));
    return true;
  }
};

}  // namespace hf::engine
