// The aim label: who is under the crosshair within reach, friend or enemy by the local
// player's side, coloured by that relation, and hidden for a wall or nothing, refreshed
// four times a second.
#include <gtest/gtest.h>

#include <string>

#include "HudFixture.h"
#include "engine/core/App.h"
#include "engine/ui/Text.h"
#include "game/GameTypes.h"
#include "game/core/GameExtensions.h"
#include "game/hud/GameUI.h"
#include "game/match/GameData.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerRayInfo.h"
#include "physics/BoxCollider.h"
#include "physics/PhysicsSetup.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

constexpr float kFrame = 0.02f;

// The eye is a child of the player with no offset or turn of its own, and targets stand straight
// ahead at the same height, so their distance and tag decide the result.
class AimInfoApp : public ::testing::Test {
 protected:
  AimInfoApp() : app(testing_support::QuietConfig("aim", GameRegistry(), HF_ASSETS_DIR)) {
    physics::InstallPhysics(app);
    engine::AppScope scope(app);
    app.Instantiate("GameCanvas");
    engine::GameObject* me = app.CreateGameObject("Me");
    me->transform().SetPosition({0, 1, 0});
    player = me->AddComponent<PlayerManager>();
    info = me->AddComponent<PlayerRayInfo>();
    info->mask = physics::LayerMask::Layer(0);
    info->playerManager = player;  // taken at creation only on the owner's client
    eye = app.CreateGameObject("Eye", &me->transform());
    info->camera = &eye->transform();
    app.Tick(kFrame);
  }
  // The object's name is what the label prints and its tag is the side it stands for. Centred on z
  // and one unit deep, a box at 5 has its near face at 4.5.
  engine::GameObject* Box(const char* name, const char* tag, float z) {
    engine::GameObject* o = app.CreateGameObject(name);
    o->SetTag(tag);
    o->transform().SetPosition({0, 1, z});
    o->AddComponent<physics::BoxCollider>()->SetSize({1, 2, 1});
    app.Tick(kFrame);
    return o;
  }
  engine::Text& label() { return *HudOf(app)->rayInfo; }
  bool Shown() { return label().gameObject().activeSelf(); }

  engine::App app;
  PlayerManager* player = nullptr;
  PlayerRayInfo* info = nullptr;
  engine::GameObject* eye = nullptr;
};

TEST_F(AimInfoApp, NamesFriendOrEnemyInTheRelationsColour) {
  engine::AppScope scope(app);
  GameData& data = *GameExtensions::GameData();
  // The colour goes with the relation, not the side: a zombie aiming at a zombie reads Friend in
  // humanColor.
  struct Case {
    PlayerType me;
    const char* targetTag;
    std::string text;
    engine::Color color;
  } cases[] = {
      {PlayerType::Human, "Human", "Friend: Bob", data.humanColor},
      {PlayerType::Human, "Zombie", "Enemy: Bob", data.zombieColor},
      {PlayerType::Zombie, "Zombie", "Friend: Bob", data.humanColor},
      {PlayerType::Zombie, "Human", "Enemy: Bob", data.zombieColor},
  };
  engine::GameObject* bob = Box("Bob", "Human", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " as " + std::to_string(static_cast<int>(c.me)));
    player->playerType = c.me;
    bob->SetTag(c.targetTag);
    // Hidden first, so a shown label proves that this Refresh turned it on rather than the case
    // before.
    label().gameObject().SetActive(false);
    info->Refresh();
    EXPECT_TRUE(Shown());
    EXPECT_EQ(label().text, c.text);
    EXPECT_EQ(label().color, c.color);
  }
  // With equal colours the checks above could not tell friend from enemy.
  EXPECT_NE(data.humanColor, data.zombieColor);
}

TEST_F(AimInfoApp, NothingWithinReachOrAnUntaggedHitHides) {
  engine::AppScope scope(app);
  player->playerType = PlayerType::Human;
  // Each case has one reason to hide: the zombie has a valid tag but is too far, while the wall is
  // nearer than the boxes named at 5 but has no side.
  struct Case {
    const char* what;
    const char* tag;
    float z;
  } cases[] = {{"a player 9 units away", "Zombie", 9}, {"a wall", "Untagged", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::GameObject* target = Box("Target", c.tag, c.z);
    label().gameObject().SetActive(true);
    info->Refresh();
    EXPECT_FALSE(Shown());
    // Removed at once so that it cannot be hit in the next case or in the empty look below.
    app.DestroyImmediate(target);
  }
  info->Refresh();  // nothing at all
  EXPECT_FALSE(Shown());
}

TEST_F(AimInfoApp, LabelFollowsTheAimFourTimesASecond) {
  engine::AppScope scope(app);
  player->playerType = PlayerType::Human;
  engine::GameObject* zed = Box("Zed", "Zombie", 5);
  info->StartWatching();
  app.Tick(0.24f);
  EXPECT_EQ(label().text, "");  // not looked yet
  // 0.24 + 0.02 = 0.26 s, just past the first look at 0.25 s.
  app.Tick(0.02f);
  EXPECT_EQ(label().text, "Enemy: Zed");
  EXPECT_TRUE(Shown());

  zed->transform().SetPosition({0, 1, 20});  // out of reach
  app.Tick(0.2f);
  EXPECT_TRUE(Shown());  // the last look still stands
  // The clock goes from 0.46 to 0.52 s and so passes the second look, due near 0.5 s.
  app.Tick(0.06f);
  EXPECT_FALSE(Shown());  // hidden within 0.25 s
}

}  // namespace
}  // namespace hf::testing
