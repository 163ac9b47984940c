/*
 * Turns play requests into records in the App's AudioSink and works out from the game clock
 * whether the current clip is still playing.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioSink.h"
#include "engine/core/App.h"

namespace hf::engine {

void AudioSource::Awake() {
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() { playing_ = false; }

void AudioSource::Play() {
  if (!clip) return;
  playing_ = true;
  // Playing again restarts the clip's time and records another play.
  startedAt_ = app().clock().timeAsDouble();
  app().audio().Record({startedAt_, clip->name(), gameObject().name(), volume, false});
}

void AudioSource::Stop() { playing_ = false; }

// Leaves playing_ and startedAt_ alone, so isPlaying ignores one-shots.
void AudioSource::PlayOneShot(AudioClip* oneShot, float volumeScale) {
  if (!oneShot) {
    app().log().Warning("PlayOneShot was called with a null clip on '" + gameObject().name() + "'");
    return;
  }
  app().audio().Record({app().clock().timeAsDouble(), oneShot->name(), gameObject().name(),
                        volume * volumeScale, true});
}

bool AudioSource::isPlaying() const {
  if (!playing_ || !clip) return false;
  if (loop) return true;
  // Nothing resets playing_ when a clip runs out; a 2 s clip started at 10 simply stops counting
  // at 12.
  return app().clock().timeAsDouble() - startedAt_ < clip->length;
}

}  // namespace hf::engine
