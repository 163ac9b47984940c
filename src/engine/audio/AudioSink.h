// The App's audio output: it records every sound started, which tests and the event log
// read and a desktop client may render.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hf::engine {

struct AudioPlay {
  double time = 0;       // game time of the start
  std::string clip;      // clip name
  std::string source;    // name of the object that played it
  float volume = 1;
  bool oneShot = false;
};

class AudioSink {
 public:
  using Listener = std::function<void(const AudioPlay&)>;
  static constexpr std::size_t kKeptPlays = 10000;

  void Record(AudioPlay play);
  const std::deque<AudioPlay>& plays() const { return plays_; }
  std::size_t Count(std::string_view clip) const;
  void Clear() { plays_.clear(); }
  int AddListener(Listener listener);
  void RemoveListener(int id);

 private:
  std::deque<AudioPlay> plays_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextId_ = 1;
};

}  // namespace hf::engine
