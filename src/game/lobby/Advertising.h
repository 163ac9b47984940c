// Full-screen interstitial adverts. The service is started only by the Advertising of
// the scene "LoadScreen"; the lobby's own one serves its room rows. ShowInterstitial
// shows an advert whenever one is loaded; ShowInterstitialTimer, for scene controls,
// shows at most one per `timeBetweenAdd` seconds.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "game/core/MonoSingleton.h"

namespace hf {

class Advertising : public engine::Component, public MonoSingleton<Advertising> {
 public:
  // The game's key on the advertising service; empty takes the "GameSettings" one.
  std::string appKey;
  float timeBetweenAdd = 50;
  bool timerFinish = true;

  void Awake() override;

  void ShowInterstitial();
  void ShowInterstitialTimer();
  // Blocks the timed adverts for `time` seconds.
  engine::Routine TimerAdd(float time);
};

}  // namespace hf
