// The camera's bloom effect: switched by its enabled flag, read from data with its
// settings, and shown in the UI dump while it is on, wherever its camera sits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/EngineTypes.h"
#include "engine/core/App.h"
#include "engine/effects/BloomEffect.h"
#include "engine/input/Input.h"
#include "engine/input/TouchPad.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiDump.h"
#include "support/QuietApp.h"

namespace hf::engine {
namespace {

// Nests the camera under a player, next to a HUD, then switches the effect and its object in turn.
// The whole dump is compared each time, so a stray line fails as well as a missing one.
TEST(BloomEffectTest, TheDumpShowsTheBloomOnlyWhileItIsOn) {
  App app(testing_support::QuietConfig("bloom", EngineRegistry()));
  AppScope scope(app);
  GameObject* player = app.CreateGameObject("Player");
  GameObject* camera = app.CreateGameObject("Camera", &player->transform());
  auto* bloom = camera->AddComponent<BloomEffect>();
  bloom->intensity = 1.5f;
  bloom->threshold = 0.25f;
  GameObject* hud = app.CreateGameObject("Hud");
  hud->AddComponent<Canvas>();
  app.CreateGameObject("Label", &hud->transform())->AddComponent<Text>()->text = "hi";

  EXPECT_EQ(DumpVisibleUi(app),
            "Player/Camera: bloom intensity=1.5 threshold=0.25\n"
            "Hud/Label: text \"hi\"\n");
  bloom->SetEnabled(false);
  EXPECT_EQ(DumpVisibleUi(app), "Hud/Label: text \"hi\"\n");
  bloom->SetEnabled(true);
  camera->SetActive(false);  // a camera that is off shows nothing
  EXPECT_EQ(DumpVisibleUi(app), "Hud/Label: text \"hi\"\n");
  camera->SetActive(true);
  // A dump of one object covers only what lies below it, so the label is absent.
  EXPECT_EQ(DumpVisibleUi(*player), "Player/Camera: bloom intensity=1.5 threshold=0.25\n");
}

// The enabled flag and both settings come from the BloomCamera template in the test assets, not
// from code, and an effect that starts off must leave the dump empty.
TEST(BloomEffectTest, ATemplateSetsItUpSwitchedOffWithItsSettings) {
  App app(testing_support::QuietConfig("bloom", EngineRegistry(), HF_TEST_ASSETS_DIR "/camera"));
  AppScope scope(app);
  GameObject* camera = app.Instantiate("BloomCamera");
  ASSERT_NE(camera, nullptr);
  auto* bloom = camera->GetComponent<BloomEffect>();
  ASSERT_NE(bloom, nullptr);
  EXPECT_FALSE(bloom->enabled());
  EXPECT_EQ(bloom->intensity, 2);
  EXPECT_EQ(bloom->threshold, 0.5f);
  EXPECT_EQ(DumpVisibleUi(app), "");
}

TEST(TouchPadTest, APadWhoseComponentStartsOffIsSilentUntilSwitchedOn) {
  App app(testing_support::QuietConfig("pads", EngineRegistry()));
  AppScope scope(app);
  GameObject* pads = app.CreateGameObject("Pads");
  // On an active object AddComponent would run Awake at once, before padName and the enabled flag
  // are set.
  pads->SetActive(false);
  auto* main = pads->AddComponent<TouchPad>();
  auto* second = pads->AddComponent<TouchPad>();
  second->padName = "Second";
  second->SetEnabled(false);
  pads->SetActive(true);
  Input& in = app.input();
  // The first pad was given no name, so it answers to the default one.
  EXPECT_TRUE(in.IsTouchPadEnabled("Touchpad"));
  EXPECT_FALSE(in.IsTouchPadEnabled("Second"));
  // Swapping the two switches shows that each component governs only the pad of its own name, even
  // with both on one object.
  second->SetEnabled(true);
  main->SetEnabled(false);
  EXPECT_TRUE(in.IsTouchPadEnabled("Second"));
  EXPECT_FALSE(in.IsTouchPadEnabled("Touchpad"));
}

}  // namespace
}  // namespace hf::engine
