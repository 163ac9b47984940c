/*
 * Starts the advert service in the "LoadScreen" scene and shows interstitials on request.
 * ShowInterstitial needs only a ready advert, while ShowInterstitialTimer also keeps a minimum gap
 * through `timerFinish`.
 */
#include "game/lobby/Advertising.h"

#include "engine/core/App.h"
#include "game/core/GameVersion.h"
#include "services/AdvertService.h"

namespace hf {

void Advertising::Awake() {
  // A key already set on the component takes precedence over the one in the settings.
  if (appKey.empty()) {
    if (const GameSettings* settings = CurrentGameSettings()) appKey = settings->advertAppKey;
  }
  if (app().scene().name() != "LoadScreen") return;
  services::AdvertService* service = services::AdvertService::Of(app());
  if (!service) return;  // a device without the advert service simply shows none
  service->Initialize(appKey, {services::AdvertType::Interstitial});
}

void Advertising::ShowInterstitial() {
  services::AdvertService* service = services::AdvertService::Of(app());
  if (service && service->IsInterstitialReady()) service->ShowInterstitial();
}

void Advertising::ShowInterstitialTimer() {
  services::AdvertService* service = services::AdvertService::Of(app());
  // An advert that is not ready leaves the gap timer unstarted, so the next call can try again.
  if (!service || !service->IsInterstitialReady() || !timerFinish) return;
  StartCoroutine(TimerAdd(timeBetweenAdd));
  service->ShowInterstitial();
}

engine::Routine Advertising::TimerAdd(float time) {
  timerFinish = false;
  co_await engine::Wait(time);
  timerFinish = true;
}

}  // namespace hf
