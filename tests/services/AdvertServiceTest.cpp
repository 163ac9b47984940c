// The advert service stand-in: started once with a key, an interstitial ready after
// the loading delay when the fill allows, and each one shown reported.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/App.h"
#include "services/AdvertService.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

using services::AdvertType;

// Ready state is read before and after each step, so a change shows which call caused it.
TEST(AdvertService, LoadsAfterTheDelayAndReportsEachAdvertShown) {
  engine::App app(testing_support::QuietConfig("ads"));
  services::AdvertService ads(app, {true, 1.0});
  std::vector<std::string> shown;
  ads.AddShownListener([&](const std::string& type) { shown.push_back(type); });

  EXPECT_FALSE(ads.ShowInterstitial()) << "not started";
  EXPECT_FALSE(ads.Initialize("", {AdvertType::Interstitial})) << "no key, no start";
  ASSERT_TRUE(ads.Initialize("0123456789abcdef0123456789abcdef0123456789abcdef",
                             {AdvertType::Interstitial}));
  EXPECT_FALSE(ads.Initialize("another", {AdvertType::Interstitial})) << "started once";
  EXPECT_FALSE(ads.IsInterstitialReady());
  // Sixty ticks of 0.02 s make 1.2 s of app time, past the 1.0 s loading delay given above. At 50
  // ticks the sum would sit right on the delay and depend on float rounding.
  for (int i = 0; i < 60; ++i) app.Tick(0.02f);
  ASSERT_TRUE(ads.IsInterstitialReady());
  EXPECT_TRUE(ads.ShowInterstitial());
  // Showing uses up the loaded interstitial, and with no tick in between the next one cannot have
  // passed its delay yet.
  EXPECT_FALSE(ads.IsInterstitialReady()) << "the next one is loading";
  EXPECT_EQ(shown, std::vector<std::string>{"interstitial"});
  EXPECT_EQ(ads.shownCount(), 1);
}

TEST(AdvertService, WithoutFillNothingIsEverReady) {
  engine::App app(testing_support::QuietConfig("ads"));
  services::AdvertService ads(app, {false, 0.0});
  ASSERT_TRUE(ads.Initialize("key", {AdvertType::Interstitial}));
  // The delay is zero here, so waiting longer is no explanation for the false below: only the
  // missing fill is.
  app.Tick(0.02f);
  EXPECT_FALSE(ads.IsInterstitialReady());
  EXPECT_FALSE(ads.ShowInterstitial());
  EXPECT_EQ(ads.shownCount(), 0);
}

}  // namespace
}  // namespace hf::testing
