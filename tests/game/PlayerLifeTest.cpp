// The life of a player over the network: the first infection, late joiners, infection
// by a zombie, death and respawn, and the infection mode's win rules.
#include <gtest/gtest.h>

#include "MatchFixture.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "game/core/GameExtensions.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/PlayerProperties.h"
#include "game/core/RoomProperties.h"
#include "game/hud/GameUI.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "engine/audio/AudioSource.h"
#include "game/hud/StatsBar.h"
#include "game/movement/CameraShaker.h"
#include "game/movement/FPSController.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/UseLadder.h"
#include "game/netsync/PlayerSync.h"
#include "game/player/PlayerSkin.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/PlayerKnockback.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "physics/CharacterController.h"
#include "game/weapons/HitBox.h"
#include "net/view/NetworkView.h"
#include "physics/BoxCollider.h"
#include "physics/Layers.h"

namespace hf::testing {
namespace {

// Kill-feed lines of App i as "killer>killed".
std::vector<std::string> Feed(net::SimHarness& sim, int i) {
  std::vector<std::string> out;
  engine::AppScope scope(sim.app(i));
  GameUI* ui = GameUI::Instance->Get();
  if (!ui || !ui->kill_feed_root) return out;
  for (engine::Transform* line : ui->kill_feed_root->children()) {
    auto labels = line->gameObject().GetComponentsInChildren<engine::Text>();
    if (labels.size() >= 2) out.push_back(labels[1]->text + ">" + labels[0]->text);
  }
  return out;
}

// The copy of `nick`'s player object in App i.
PlayerManager* PlayerIn(net::SimHarness& sim, int i, const std::string& nick) {
  engine::AppScope scope(sim.app(i));
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  return registry ? registry->GetPlayer(nick) : nullptr;
}

int Kills(net::SimHarness& sim, int i, const std::string& nick) {
  net::Player* p = FindByName(sim.client(i).PlayerList(), nick);
  return p ? PlayerProperties::GetKills(*p) : -1;
}
int Deaths(net::SimHarness& sim, int i, const std::string& nick) {
  net::Player* p = FindByName(sim.client(i).PlayerList(), nick);
  return p ? PlayerProperties::GetDeaths(*p) : -1;
}

// Sends the real `Infection` call for `victim` from App `from`, as a zombie's hit does.
void Infect(net::SimHarness& sim, int from, const std::string& victim, const std::string& by) {
  engine::AppScope scope(sim.app(from));
  PlayerManager* copy = PlayerIn(sim, from, victim);
  ASSERT_NE(copy, nullptr) << victim;
  copy->photonView()->Call("Infection", net::RpcTarget::All, by);
}

// Raises the death of App i's own player through its event hub, as health does.
void Kill(net::SimHarness& sim, int i, const std::string& by) {
  engine::AppScope scope(sim.app(i));
  GameManager* gm = GameManager::Instance->Get();
  ASSERT_TRUE(gm && gm->localPlayer);
  gm->localPlayer->GetComponent<PlayerEvents>()->OnPlayerDeathSendNetwork(by);
}

struct ThreePlayers : ::testing::Test {
  MatchSim m{3, [](GameModeData& mode) { mode.timeToStartInfection = 12; }};
  void SetUp() override {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.Enter(i));
    m.sim.RunFor(1);
  }
  int ZombiesSeenBy(int i) {
    engine::AppScope scope(m.sim.app(i));
    return GameExtensions::GetZombieCount();
  }
};

TEST_F(ThreePlayers, TheFirstZombieIsPostedAsInfectionAndCountsNoDeath) {
  bool first = false;
  for (int i = 0; i < 3; ++i) {
    engine::AppScope scope(m.sim.app(i));
    GameManager::Instance->Get()->localPlayer->GetComponent<PlayerEvents>()->OnPlayerInfection +=
        [&first](std::string, bool isFirst) { first = first || isFirst; };
  }
  ASSERT_TRUE(m.sim.RunUntil([&] { return ZombiesSeenBy(0) == 1 && ZombiesSeenBy(2) == 1; }, 15));
  EXPECT_TRUE(first);
  std::string zombie;
  for (auto* p : m.sim.client(0).PlayerList()) {
    if (GameExtensions::IsZombie(*p)) zombie = p->nickName;
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Feed(m.sim, i), std::vector<std::string>{"Infection>" + zombie}) << i;
    EXPECT_EQ(Deaths(m.sim, i, zombie), 0) << i;
    // Every copy of the zombie wears its tag; the remote ones put their body parts on
    // the zombie layer.
    PlayerManager* copy = PlayerIn(m.sim, i, zombie);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->gameObject().tag(), "Zombie");
    if (m.sim.app(i).label() != zombie) {
      for (HitBox* h : copy->gameObject().GetComponentsInChildren<HitBox>()) {
        EXPECT_EQ(h->gameObject().layer(), physics::layers::kZombieHitBox);
      }
    } else {
      EXPECT_EQ(copy->gameObject().layer(), physics::layers::kLocalPlayer);
    }
  }
}

TEST_F(ThreePlayers, AZombiesHitCountsAKillAndADeathOnlyWhereTheyBelong) {
  Infect(m.sim, 0, "Player2", "Infection");  // the master's pick
  m.sim.RunFor(0.5);
  Infect(m.sim, 1, "Player3", "Player2");  // Player2's hit turns Player3
  m.sim.RunFor(0.5);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Kills(m.sim, i, "Player2"), 1) << i;
    EXPECT_EQ(Deaths(m.sim, i, "Player3"), 1) << i;
    EXPECT_EQ(Kills(m.sim, i, "Player1"), 0) << i;
    EXPECT_EQ(Feed(m.sim, i).back(), "Player2>Player3") << i;
  }
}

TEST_F(ThreePlayers, TheLastHumanInfectedIsAZombieWin) {
  {
    engine::AppScope scope(m.sim.app(0));
    RoomProperties::SetInfected(true);  // as the master's own first infection does
  }
  Infect(m.sim, 0, "Player2", "Infection");
  m.sim.RunFor(0.3);
  EXPECT_TRUE(m.Sent(0, "RoundIsOver").empty());
  Infect(m.sim, 1, "Player3", "Player2");
  m.sim.RunFor(0.3);
  EXPECT_TRUE(m.Sent(0, "RoundIsOver").empty());  // the master is still human
  Infect(m.sim, 2, "Player1", "Player3");
  ASSERT_TRUE(m.sim.RunUntil([&] { return m.Sent(0, "RoundIsOver").size() == 1; }, 2));
  m.sim.RunFor(0.5);
  for (int i = 0; i < 3; ++i) {
    engine::AppScope scope(m.sim.app(i));
    GameUI* ui = GameUI::Instance->Get();
    EXPECT_TRUE(ui->zombie_win_panel->activeSelf()) << i;
    EXPECT_FALSE(ui->human_win_panel->activeSelf()) << i;
  }
}

TEST_F(ThreePlayers, KillingTheOnlyZombieEndsTheRoundButOneOfTwoDoesNot) {
  Infect(m.sim, 0, "Player2", "Infection");
  m.sim.RunFor(0.5);
  Infect(m.sim, 1, "Player3", "Player2");  // from the zombie it names
  {
    engine::AppScope scope(m.sim.app(0));
    RoomProperties::SetInfected(true);
  }
  m.sim.RunFor(0.5);
  Kill(m.sim, 1, "Player1");  // one of two zombies
  m.sim.RunFor(0.5);
  EXPECT_TRUE(m.Sent(0, "RoundIsOver").empty());
  // The dead zombie came back a zombie two seconds later; kill the other one now and
  // make it the only zombie by turning the first back with a human respawn.
  m.sim.RunFor(2);
  {
    engine::AppScope scope(m.sim.app(1));
    GameManager* gm = GameManager::Instance->Get();
    gm->SpawnPlayer(PlayerType::Human, *gm->GetQuickSpawnPoint());
  }
  m.sim.RunFor(0.5);
  Kill(m.sim, 2, "Player1");
  ASSERT_TRUE(m.sim.RunUntil([&] { return m.Sent(0, "RoundIsOver").size() == 1; }, 2));
  // A second kill in the break sends nothing more.
  m.sim.RunFor(2.5);
  Kill(m.sim, 2, "Player1");
  m.sim.RunFor(1);
  EXPECT_EQ(m.Sent(0, "RoundIsOver").size(), 1u);
  engine::AppScope scope(m.sim.app(2));
  EXPECT_TRUE(GameUI::Instance->Get()->human_win_panel->activeSelf());
}

TEST_F(ThreePlayers, ADeadRemotePlayerLosesItsBodyUntilItRespawns) {
  Kill(m.sim, 1, "ground");
  m.sim.RunFor(0.3);
  PlayerManager* copy = PlayerIn(m.sim, 0, "Player2");
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->boxCollider->enabled());
  EXPECT_EQ(Feed(m.sim, 0).back(), "ground>Player2");
  EXPECT_EQ(Deaths(m.sim, 0, "Player2"), 1);
  // Before the infection the mode brings the player back as a human after 2 s.
  ASSERT_TRUE(m.sim.RunUntil([&] { return copy->boxCollider->enabled(); }, 3));
  EXPECT_EQ(copy->gameObject().tag(), "Human");
}

TEST(PlayerLifeTest, ALateJoinerAfterTheInfectionTurnsWithoutAFeedLine) {
  MatchSim m(3, [](GameModeData& mode) { mode.timeToStartInfection = 8; });
  ASSERT_TRUE(m.Enter(0));
  ASSERT_TRUE(m.Enter(1));
  ASSERT_TRUE(m.sim.RunUntil([&] { return !m.Sent(0, "Infection").empty(); }, 12));
  m.sim.RunFor(0.5);
  std::size_t before = Feed(m.sim, 0).size();
  ASSERT_TRUE(m.Enter(2));
  m.sim.RunFor(0.5);
  EXPECT_EQ(Feed(m.sim, 0).size(), before);
  EXPECT_TRUE(GameExtensions::IsZombie(m.sim.client(2).LocalPlayer()));
  EXPECT_EQ(PlayerIn(m.sim, 0, "Player3")->gameObject().tag(), "Zombie");
}

TEST(PlayerLifeTest, ThePlayerTemplateWiresTheRootToEveryPart) {
  MatchSim m(2);
  ASSERT_TRUE(m.Enter(0));
  ASSERT_TRUE(m.Enter(1));
  m.sim.RunFor(0.5);
  for (const char* nick : {"Player1", "Player2"}) {
    PlayerManager* pm = PlayerIn(m.sim, 0, nick);
    ASSERT_NE(pm, nullptr) << nick;
    EXPECT_TRUE(pm->mouseLookCustom && pm->cameraHands && pm->statsBar && pm->characterController &&
                pm->boxCollider && pm->audioSource && pm->fpsController && pm->useLadder &&
                pm->playerCamera && pm->playerEvents && pm->playerKnockback && pm->playerSync &&
                pm->playerHealth && pm->playerSkin && pm->playerWeaponManager && pm->cameraShaker)
        << nick;
    EXPECT_EQ(pm->localScripts.size(), 3u);
  }
  // The owner's copy: its camera on, its movement body on; a remote copy: body collider
  // and name bar instead, and the owner-only parts off.
  PlayerManager* own = PlayerIn(m.sim, 0, "Player1");
  PlayerManager* other = PlayerIn(m.sim, 0, "Player2");
  EXPECT_TRUE(own->playerCamera->activeSelf());
  EXPECT_FALSE(other->playerCamera->activeSelf());
  EXPECT_FALSE(other->characterController->enabled());
  EXPECT_TRUE(other->boxCollider->enabled());
  EXPECT_FALSE(other->fpsController->enabled());
  EXPECT_TRUE(other->statsBar->gameObject().activeSelf());
}

TEST(PlayerLifeTest, InAModeThatRespawnsTheInfectedAKilledHumanReturnsAZombie) {
  MatchSim m(2, [](GameModeData& mode) { mode.timeToStartInfection = 8; });
  ASSERT_TRUE(m.Enter(0, "Outbreak"));
  ASSERT_TRUE(m.Enter(1));
  ASSERT_TRUE(m.sim.RunUntil([&] { return !m.Sent(0, "Infection").empty(); }, 12));
  m.sim.RunFor(0.5);
  int human = GameExtensions::IsHuman(m.sim.client(0).LocalPlayer()) ? 0 : 1;
  Kill(m.sim, human, "Player" + std::to_string(2 - human));
  m.sim.RunFor(1.9);
  EXPECT_EQ(PlayerIn(m.sim, human, m.sim.app(human).label())->gameObject().tag(), "Human");
  ASSERT_TRUE(m.sim.RunUntil([&] {
    return PlayerIn(m.sim, human, m.sim.app(human).label())->gameObject().tag() == "Zombie";
  }, 1));
  // It is back through the "game" infection: no second feed line for it.
  auto feed = Feed(m.sim, 1 - human);
  EXPECT_EQ(std::count(feed.begin(), feed.end(), "game>" + m.sim.app(human).label()), 0);
}

TEST(PlayerLifeTest, SurvivalHasNoClockAndBringsTheDeadBackAsHumans) {
  MatchSim m(2);
  ASSERT_TRUE(m.Enter(0, "Survival"));
  ASSERT_TRUE(m.Enter(1));
  m.sim.RunFor(25);
  EXPECT_TRUE(m.Sent(0, "Infection").empty());
  EXPECT_TRUE(m.Sent(0, "PlaySoundTimerToInfection").empty());
  EXPECT_FALSE(m.Controller(0)->gameStarted);
  for (int i = 0; i < 2; ++i) {
    engine::AppScope scope(m.sim.app(i));
    EXPECT_EQ(GameUI::Instance->Get()->timer->text, "") << i;  // no clock shown
  }
  GameManager* gm = m.Controller(1);
  gm->localPlayer->transform().SetPosition({1000, 0, 0});  // somewhere no spawn point is
  Kill(m.sim, 1, "Player1");
  m.sim.RunFor(1.9);
  EXPECT_EQ(gm->localPlayer->transform().position().x, 1000);
  m.sim.RunFor(0.2);
  bool atSpawn = false;
  for (auto& p : gm->spawnPoints) atSpawn = atSpawn || p->transform().position() == gm->localPlayer->transform().position();
  EXPECT_TRUE(atSpawn);
  EXPECT_TRUE(GameExtensions::IsHuman(m.sim.client(1).LocalPlayer()));
  EXPECT_EQ(Kills(m.sim, 1, "Player1"), 1);
  EXPECT_EQ(Deaths(m.sim, 0, "Player2"), 1);
}

}  // namespace
}  // namespace hf::testing
