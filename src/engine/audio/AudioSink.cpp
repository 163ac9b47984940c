/*
 * Keeps a bounded history of started sounds and hands each new one to the registered listeners.
 */
#include "engine/audio/AudioSink.h"

namespace hf::engine {

void AudioSink::Record(AudioPlay play) {
  plays_.push_back(std::move(play));
  // The oldest play goes first, so Count sees at most the last kKeptPlays sounds.
  if (plays_.size() > kKeptPlays) plays_.pop_front();
  // A copy, so a listener may add or remove listeners while the loop runs.
  auto listeners = listeners_;
  for (auto& [id, fn] : listeners) fn(plays_.back());
}

std::size_t AudioSink::Count(std::string_view clip) const {
  std::size_t n = 0;
  for (auto& p : plays_) {
    if (p.clip == clip) ++n;
  }
  return n;
}

int AudioSink::AddListener(Listener listener) {
  int id = nextId_++;
  listeners_.emplace_back(id, std::move(listener));
  return id;
}

void AudioSink::RemoveListener(int id) {
  std::erase_if(listeners_, [id](auto& p) { return p.first == id; });
}

}  // namespace hf::engine
