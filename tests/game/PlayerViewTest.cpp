// The player template's view and footstep parts in a room: the owner's copy looks, shakes
// and switches its camera's bloom from the HUD's settings panel; another client's copy
// keeps only the paced footsteps, driven by the streamed flags.
#include <gtest/gtest.h>

#include <string>

#include "HudFixture.h"
#include "engine/audio/AudioSink.h"
#include "engine/core/App.h"
#include "engine/effects/BloomEffect.h"
#include "engine/input/Input.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiDump.h"
#include "game/movement/CameraShaker.h"
#include "game/movement/FPSController.h"
#include "game/movement/FootSteps.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/PlayerFootSteeps.h"
#include "game/movement/SmoothCamera.h"
#include "game/movement/StabilizeKickback.h"
#include "game/movement/WalkSway.h"
#include "game/netsync/PlayerSync.h"
#include "game/player/PlayerManager.h"
#include "game/settings/BloomHelper.h"
#include "net/client/RoomClient.h"

namespace hf::testing {
namespace {

struct PlayerRoom {
  PlayerRoom() : sim(HudOptions(2)) {
    ok = EnterHudMatch(sim, 0) && EnterHudMatch(sim, 1);
    if (!ok) return;
    {
      engine::AppScope scope(sim.app(0));
      ok = sim.client(0).Instantiate("MyPlayer", {0, 0, 0}, engine::IdentityRotation()) != nullptr;
    }
    ok = ok && sim.RunUntil([&] { return Copy(0) && Copy(1); }, 5);
  }
  // App i's copy of the player of App 0.
  engine::GameObject* Copy(int i) { return sim.app(i).Find("Player1"); }
  engine::GameObject* Part(int i, const std::string& path) {
    return sim.app(i).Find("Player1/" + path);
  }

  net::SimHarness sim;
  bool ok = false;
};

TEST(PlayerViewTest, TheOwnersCopyLooksAndShakesAndTheOtherKeepsItsPacedSteps) {
  PlayerRoom room;
  ASSERT_TRUE(room.ok);
  engine::GameObject* own = room.Copy(0);
  engine::GameObject* other = room.Copy(1);
  EXPECT_EQ(ErrorLines(room.sim.app(0)), "");
  EXPECT_EQ(ErrorLines(room.sim.app(1)), "");

  // The view chain under the camera, with the shaker where the root expects it.
  const char* chain = "PlayerCamera/FallEffect/CameraShake/WalkSway/SmoothCamera/CameraHands";
  ASSERT_NE(room.Part(0, chain), nullptr);
  auto* root = own->GetComponent<PlayerManager>();
  ASSERT_TRUE(root->cameraShaker);
  EXPECT_EQ(root->cameraShaker->gameObject().name(), "CameraShake");
  EXPECT_TRUE(
      room.Part(0, "PlayerCamera/FallEffect")->GetComponent<StabilizeKickback>()->myTransform);
  EXPECT_TRUE(room.Part(0, "PlayerCamera/FallEffect/CameraShake/WalkSway")
                  ->GetComponent<WalkSway>()
                  ->player_controller);

  // Owner-only parts run on the owner's copy only.
  EXPECT_TRUE(own->GetComponent<FootSteps>()->isActiveAndEnabled());
  EXPECT_FALSE(other->GetComponent<FootSteps>()->isActiveAndEnabled());
  EXPECT_TRUE(own->GetComponent<PlayerFootSteeps>()->isActiveAndEnabled());
  EXPECT_TRUE(other->GetComponent<PlayerFootSteeps>()->isActiveAndEnabled());
  EXPECT_FALSE(other->GetComponent<PlayerManager>()->playerCamera->activeInHierarchy());

  // The owner looks up with the touch pad.
  engine::Transform& camera = room.Part(0, "PlayerCamera")->transform();
  room.sim.app(0).input().DragTouchPad("Touchpad", {0, 30});
  room.sim.RunFor(0.1);
  EXPECT_NEAR(camera.forward().y, 0.5f, 1e-3f);

  // A shot shakes the part under the camera and leaves it exactly where it rests.
  engine::Vector3 cameraAt = camera.localPosition();
  {
    engine::AppScope scope(room.sim.app(0));
    root->cameraShaker->Shake(0.25f, 0.03f, false);
  }
  room.sim.RunFor(0.1);
  engine::Transform& shake = root->cameraShaker->transform();
  EXPECT_NE(shake.localPosition(), engine::Vector3(0));
  room.sim.RunFor(0.3);
  EXPECT_EQ(shake.localPosition(), engine::Vector3(0));
  EXPECT_EQ(shake.localRotation(), engine::IdentityRotation());
  EXPECT_EQ(camera.localPosition(), cameraAt);

  // The other client's copy steps while the stream says it walks on the ground: the
  // owner's controller is held walking on the ground, and its flags travel in the stream.
  auto* mover = own->GetComponent<FPSController>();
  {
    engine::AppScope scope(room.sim.app(0));
    mover->SetEnabled(false);
  }
  mover->moveDirection = engine::Vector3(1, 0, 0);
  mover->grounded = true;
  auto* sync = other->GetComponent<PlayerSync>();
  ASSERT_TRUE(room.sim.RunUntil([&] { return sync->walkNetwork && sync->groundedNetwork; }, 1));
  room.sim.RunFor(1);
  std::size_t steps = 0;
  for (const engine::AudioPlay& p : room.sim.app(1).audio().plays()) {
    if (p.source == "Footsteps" && p.clip.rfind("PlayerStep", 0) == 0) ++steps;
  }
  EXPECT_GE(steps, 2u);
  EXPECT_LE(steps, 3u);
}

TEST(PlayerViewTest, TheHudsBloomToggleSwitchesTheOwnersCamera) {
  PlayerRoom room;
  ASSERT_TRUE(room.ok);
  engine::App& app = room.sim.app(0);
  auto* bloom = room.Part(0, "PlayerCamera")->GetComponent<engine::BloomEffect>();
  ASSERT_NE(bloom, nullptr);
  EXPECT_FALSE(bloom->enabled());  // off in the template, and bloom is off on this device
  const std::string line = "Player1/PlayerCamera: bloom intensity=";
  EXPECT_EQ(engine::DumpVisibleUi(app).find(line), std::string::npos);

  auto* toggle = app.Find("GameCanvas/Settings/Bloom")->GetComponent<engine::Toggle>();
  {
    engine::AppScope scope(app);
    ASSERT_TRUE(toggle->Click());
  }
  EXPECT_TRUE(bloom->enabled());
  EXPECT_NE(engine::DumpVisibleUi(app).find(line), std::string::npos);
  {
    engine::AppScope scope(app);
    ASSERT_TRUE(toggle->Click());
  }
  EXPECT_FALSE(bloom->enabled());
  // The other client's copy of the player has no camera of its own to switch.
  EXPECT_EQ(engine::DumpVisibleUi(room.sim.app(1)).find(line), std::string::npos);
}

}  // namespace
}  // namespace hf::testing
