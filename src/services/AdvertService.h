// A local stand-in for the advertising service: initialised with an application key
// and the advert types to prepare, it "loads" an interstitial after a set delay (when
// its fill allows one) and shows it on request, then loads the next. Each advert shown
// is reported to the listeners, which is how logs and tests see it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hf::engine {
class App;
}

namespace hf::services {

enum class AdvertType { Interstitial };

struct AdvertSettings {
  bool fill = true;             // whether the network has adverts to give at all
  double loadDelaySeconds = 1;  // from initialisation, and after each advert shown
};

class AdvertService {
 public:
  AdvertService(engine::App& app, AdvertSettings settings);

  static AdvertService* Of(engine::App& app);

  // The first call with a non-empty key starts the service; later ones change nothing.
  // False when the key is empty or the service was already started.
  bool Initialize(const std::string& appKey, const std::vector<AdvertType>& types);
  bool initialized() const { return initialized_; }
  int initializeCount() const { return initializeCount_; }

  bool IsInterstitialReady() const;
  // Shows the loaded interstitial; false (and nothing shown) when none is loaded.
  bool ShowInterstitial();
  int shownCount() const { return shown_; }

  // Called with the advert type's name ("interstitial") each time an advert is shown.
  void AddShownListener(std::function<void(const std::string& type)> listener);

  AdvertSettings& settings() { return settings_; }

 private:
  double Now() const;

  engine::App& app_;
  AdvertSettings settings_;
  bool initialized_ = false;
  bool interstitials_ = false;
  int initializeCount_ = 0;
  double readyAt_ = 0;  // the App's unscaled time at which the next interstitial is loaded
  int shown_ = 0;
  std::vector<std::function<void(const std::string&)>> listeners_;
};

AdvertService& InstallAdvertService(engine::App& app, AdvertSettings settings = {});

}  // namespace hf::services
