// Plays clips on its object: one current clip (Play/Stop, looping or not) and any number
// of one-shot sounds that overlap it. Playing time follows the game clock.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace hf::engine {

class AudioSource : public Component {
 public:
  AudioClip* clip = nullptr;
  float volume = 1.0f;
  bool loop = false;
  bool playOnAwake = false;

  void Awake() override;
  void OnDisable() override;

  void Play();
  void Stop();
  void PlayOneShot(AudioClip* oneShot, float volumeScale = 1.0f);
  // The current clip is playing (a looping clip until stopped, else for its length).
  bool isPlaying() const;

 private:
  bool playing_ = false;
  double startedAt_ = 0;
};

}  // namespace hf::engine
