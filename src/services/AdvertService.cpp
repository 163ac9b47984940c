/*
 * Simulates interstitial adverts with one deadline on the App's unscaled clock: Initialize() sets
 * it, IsInterstitialReady() compares the time with it, and ShowInterstitial() moves it on before
 * it tells the listeners.
 */
#include "services/AdvertService.h"

#include <algorithm>

#include "engine/core/App.h"

namespace hf::services {

AdvertService::AdvertService(engine::App& app, AdvertSettings settings)
    : app_(app), settings_(settings) {}

AdvertService* AdvertService::Of(engine::App& app) {
  return app.services().Get<AdvertService>();
}

double AdvertService::Now() const {
  return app_.clock().unscaledNs() * 1e-9;
}

bool AdvertService::Initialize(const std::string& appKey, const std::vector<AdvertType>& types) {
  if (initialized_ || appKey.empty()) return false;
  initialized_ = true;
  ++initializeCount_;
  // Without this type among `types` the service still counts as started, and as a second call is
  // refused, no interstitial ever becomes ready.
  interstitials_ = std::find(types.begin(), types.end(), AdvertType::Interstitial) != types.end();
  readyAt_ = Now() + settings_.loadDelaySeconds;
  return true;
}

bool AdvertService::IsInterstitialReady() const {
  return initialized_ && interstitials_ && settings_.fill && Now() >= readyAt_;
}

bool AdvertService::ShowInterstitial() {
  if (!IsInterstitialReady()) return false;
  ++shown_;
  readyAt_ = Now() + settings_.loadDelaySeconds;
  // Looping over a copy lets a listener add another one without invalidating the loop; the new one
  // is first called at the next advert.
  auto listeners = listeners_;
  for (auto& l : listeners) l("interstitial");
  return true;
}

void AdvertService::AddShownListener(std::function<void(const std::string&)> listener) {
  listeners_.push_back(std::move(listener));
}

AdvertService& InstallAdvertService(engine::App& app, AdvertSettings settings) {
  auto service = std::make_shared<AdvertService>(app, settings);
  app.services().Set(service);
  return *service;
}

}  // namespace hf::services
