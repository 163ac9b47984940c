// Health and knockback: damage applied on the victim's own client with one death per
// life, the attacker's predicted number, the zombie and human health bars, refused
// hits, and the push of a hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "HudFixture.h"
#include "MatchFixture.h"
#include "engine/core/App.h"
#include "engine/math/MathUtil.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/GameTypes.h"
#include "game/core/NetworkObjectManager.h"
#include "game/hud/GameUI.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/PlayerKnockback.h"
#include "net/view/NetworkView.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

using engine::Vector3;

// Looks up `nick` in App i's own registry, so the result is that client's copy of the player,
// which need not be the owner's. The scope makes Instance() answer for App i. Returns null when
// the App has no registry, so callers must check or be sure the player has arrived.
PlayerManager* PlayerIn(net::SimHarness& sim, int i, const std::string& nick) {
  engine::AppScope scope(sim.app(i));
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  return registry ? registry->GetPlayer(nick) : nullptr;
}

// The owner's copy, reached through the local player of client i. Tests set and read hp here
// because this is where damage is applied; a copy from PlayerIn only follows by streaming.
PlayerHealth* OwnHealth(MatchSim& m, int i) {
  return m.Controller(i)->localPlayer->GetComponent<PlayerHealth>();
}

// The remote call a weapon hit sends: from App `from` to the client owning `victim`.
void Hit(MatchSim& m, int from, const std::string& victim, float damage, const std::string& by,
         Vector3 direction = Vector3(0, 0, 1), float impact = 0) {
  // An ASSERT that fails in here returns from Hit only; the calling test runs on and fails at its
  // next expectation.
  engine::AppScope scope(m.sim.app(from));
  PlayerManager* copy = PlayerIn(m.sim, from, victim);
  ASSERT_NE(copy, nullptr) << victim;
  net::NetworkView* view = copy->photonView();
  ASSERT_TRUE(view && view->Owner());
  // Goes to the owner alone, not to RpcTarget::All. The arguments must keep the order of
  // TakeDamage: damage, position, direction, impact, name of the attacker.
  view->RPC("TakeDamage", *view->Owner(),
            {engine::Value(damage), engine::Value(Vector3(0)), engine::Value(direction),
             engine::Value(impact), engine::Value(by)});
}

std::string LogText(engine::App& app) {
  std::string out;
  for (const engine::LogLine& l : app.log().lines()) out += l.text + "\n";
  return out;
}

// Both players stay human, so hits between them count only with humanDamageHuman, and the push
// needs knockback. The two zombie values differ so that a test can tell which one was applied.
void Tune(GameModeData& mode) {
  mode.timeToStartInfection = 1000;  // nobody turns during these tests
  mode.humanDamageHuman = true;
  mode.knockback = true;
  mode.zombieHp = 1000;
  mode.firstZombieHp = 3000;
}

// Client 0 (Player1) enters before client 1 (Player2). A failed ASSERT in SetUp skips the test
// body, so the tests may rely on both players being in the match.
struct TwoPlayers : ::testing::Test {
  MatchSim m{2, Tune};
  void SetUp() override {
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(m.Enter(i));
    m.sim.RunFor(1);
  }
};

TEST_F(TwoPlayers, HitsPushUpAndTheFirstBelowZeroDeclaresOneDeathWithTheAttackersName) {
  PlayerHealth* victim = OwnHealth(m, 1);
  victim->hp = 30;
  Vector3 start = victim->transform().position();
  Hit(m, 0, "Player2", 20, "Player1", Vector3(0, -1, 1), 20);
  // 30 - 20 = 10: the hit crosses the room first, so the test waits for the value instead of
  // reading it at once.
  ASSERT_TRUE(m.sim.RunUntil([&] { return victim->hp == 10; }, 2));
  // The downward push came out upwards: the player rises before gravity takes over.
  EXPECT_GT(victim->playerKnockback->impact.y, 0);
  float highest = start.y;
  // The predicate returns false on purpose: the run lasts its full 0.5 s while the highest point
  // is sampled along the way.
  m.sim.RunUntil(
      [&] {
        highest = std::max(highest, victim->transform().position().y);
        return false;
      },
      0.5);
  EXPECT_GT(highest, start.y + 0.02f);
  Vector3 moved = victim->transform().position() - start;
  EXPECT_GT(std::hypot(moved.x, moved.z), 0.5f);
  EXPECT_FALSE(victim->death);
  // 10 - 45 would be -35; health stops at 0 and the death is declared.
  Hit(m, 0, "Player2", 45, "Player1");
  ASSERT_TRUE(m.sim.RunUntil([&] { return victim->hp == 0; }, 2));
  EXPECT_TRUE(victim->death);
  // A hit on a player already dead must neither lower hp further nor send a second death, which
  // the count of one below checks.
  Hit(m, 0, "Player2", 10, "Player1");
  m.sim.RunFor(0.5);
  EXPECT_EQ(victim->hp, 0);
  auto deaths = m.Sent(1, "OnPlayerDeathSendNetwork");
  ASSERT_EQ(deaths.size(), 1u);
  ASSERT_NE(deaths[0].args.at(0).get<std::string>(), nullptr);
  EXPECT_EQ(*deaths[0].args.at(0).get<std::string>(), "Player1");
  {
    engine::AppScope scope(m.sim.app(1));
    EXPECT_EQ(HudOf(m.sim.app(1))->hp_slider->value(), 0);
  }
}

// The dead body has no controller to push: the killing hit's push is dropped with the
// life instead of being tried on the body frame after frame, and the next life starts at
// rest.
TEST_F(TwoPlayers, TheKillingHitsPushEndsWithTheLife) {
  PlayerHealth* victim = OwnHealth(m, 1);
  victim->hp = 10;
  Hit(m, 0, "Player2", 20, "Player1", Vector3(0, 0, 1), 40);  // the strongest legal impact
  ASSERT_TRUE(m.sim.RunUntil([&] { return victim->death; }, 2));
  m.sim.RunFor(1);
  EXPECT_EQ(victim->playerKnockback->impact, Vector3(0));
  ASSERT_TRUE(m.sim.RunUntil([&] { return !victim->death; }, 3)) << "the respawn";
  m.sim.RunFor(0.5);
  EXPECT_EQ(victim->playerKnockback->impact, Vector3(0));
  EXPECT_EQ(LogText(m.sim.app(1)).find("not in the physics world"), std::string::npos)
      << LogText(m.sim.app(1));
}

TEST_F(TwoPlayers, TheAttackerSeesTheHealthPredictedFromTheStreamedValue) {
  OwnHealth(m, 1)->hp = 40;
  PlayerHealth* copy = PlayerIn(m.sim, 0, "Player2")->GetComponent<PlayerHealth>();
  // The prediction starts from the streamed value, so the attacker's copy must hold 40 before the
  // first hit.
  ASSERT_TRUE(m.sim.RunUntil([&] { return copy->hp == 40; }, 2));
  engine::App& attacker = m.sim.app(0);
  engine::AppScope scope(attacker);
  // 40 - 55 is shown as 0, not -15. The second hit shows 40 - 15 = 25, which proves that
  // predictions do not add up: each starts again from the streamed hp.
  for (auto [damage, shown] : {std::pair{55.0f, "0 HP"}, std::pair{15.0f, "25 HP"}}) {
    copy->TakeDamage(damage, Vector3(0), Vector3(0), 0, "Player1");
    EXPECT_EQ(HudOf(attacker)->damageText->text, shown) << damage;
    EXPECT_EQ(copy->hp, 40);  // only the owner changes it
  }
  // A hit in someone else's name shows nothing here.
  HudOf(attacker)->damageText->text = "";
  copy->TakeDamage(15, Vector3(0), Vector3(0), 0, "Grenade");
  EXPECT_EQ(HudOf(attacker)->damageText->text, "");
}

TEST_F(TwoPlayers, HitsNoClientCouldHaveSentAreRefusedWithALogLine) {
  PlayerHealth* victim = OwnHealth(m, 1);
  struct Case {
    const char* what;
    float damage;
    const char* by;
    const char* logged;
  } cases[] = {
      {"no number", std::numeric_limits<float>::quiet_NaN(), "Player1", "not a number"},
      {"endless", std::numeric_limits<float>::infinity(), "Player1", "not a number"},
      {"a heal", -25, "Player1", "negative damage"},
      {"in another's name", 10, "Player9", "in another player's name"},
  };
  for (const Case& c : cases) {
    // Cleared before each hit, so a matching line can only come from the case at hand.
    m.sim.app(1).log().Clear();
    Hit(m, 0, "Player2", c.damage, c.by);
    m.sim.RunFor(0.3);
    EXPECT_EQ(victim->hp, 100) << c.what;
    EXPECT_NE(LogText(m.sim.app(1)).find(c.logged), std::string::npos) << c.what << "\n"
                                                                       << LogText(m.sim.app(1));
  }
  EXPECT_TRUE(m.Sent(1, "OnPlayerDeathSendNetwork").empty());

  // A dead attacker's shot is refused; once it respawns its hits count again.
  {
    engine::AppScope scope(m.sim.app(0));
    // The attacker declares its own death; the 0.3 s that follow let the victim's client learn of
    // it before the next hit arrives.
    m.Controller(0)->localPlayer->GetComponent<PlayerEvents>()->OnPlayerDeathSendNetwork("ground");
  }
  m.sim.RunFor(0.3);
  m.sim.app(1).log().Clear();
  Hit(m, 0, "Player2", 10, "Player1");
  m.sim.RunFor(0.3);
  EXPECT_EQ(victim->hp, 100);
  EXPECT_NE(LogText(m.sim.app(1)).find("the attacker is dead"), std::string::npos);
  {
    engine::AppScope scope(m.sim.app(0));
    m.Controller(0)->localPlayer->GetComponent<PlayerEvents>()->OnPlayerRespawnSendNetwork(
        PlayerType::Human, "SoldierSkin");
  }
  m.sim.RunFor(0.3);
  Hit(m, 0, "Player2", 10, "Player1");
  m.sim.RunFor(0.3);
  // 100 - 10: the first hit in this test that is accepted, so the refused ones left nothing
  // behind.
  EXPECT_EQ(victim->hp, 90);

  // A zombie's hit infects in this mode; a damage call from one is refused.
  {
    engine::AppScope scope(m.sim.app(0));
    PlayerIn(m.sim, 0, "Player1")
        ->photonView()
        ->Call("Infection", net::RpcTarget::All, std::string("Infection"));
  }
  m.sim.RunFor(0.5);
  m.sim.app(1).log().Clear();
  Hit(m, 0, "Player2", 10, "Player1");
  m.sim.RunFor(0.3);
  EXPECT_EQ(victim->hp, 90);
  EXPECT_NE(LogText(m.sim.app(1)).find("zombies infect in this mode"), std::string::npos);
}

TEST_F(TwoPlayers, TheHealthBarFollowsTheSideOfEachLife) {
  engine::App& app = m.sim.app(0);
  PlayerHealth* health = OwnHealth(m, 0);
  PlayerEvents* events = health->GetComponent<PlayerEvents>();
  engine::AppScope scope(app);
  engine::Slider* bar = HudOf(app)->hp_slider.Get();
  health->hp = 12;
  health->death = true;
  // The event is invoked locally, without the network. The 12 hp and the death flag set before it
  // are stale values the new life must replace, here with zombieHp.
  events->OnPlayerRespawn.Invoke(PlayerType::Zombie, "WalkerSkin");
  EXPECT_EQ(health->hp, 1000);
  EXPECT_FALSE(health->death);
  EXPECT_EQ(bar->value(), 1000);
  EXPECT_EQ(bar->maxValue(), 1000);

  health->death = true;
  // With true as its second argument the infection gives firstZombieHp, 3000, instead of the 1000
  // of the respawn above.
  events->OnPlayerInfection.Invoke("WalkerSkin", true);
  EXPECT_EQ(health->hp, 3000);
  EXPECT_EQ(health->maxHp, 3000);
  EXPECT_TRUE(health->death);  // an infection does not end the declared death

  events->OnPlayerRespawn.Invoke(PlayerType::Human, "SoldierSkin");
  EXPECT_EQ(health->hp, 100);
  // maxHp keeps the 3000 of the zombie life, yet the bar's maximum is 100: for a human the bar
  // does not take its range from maxHp.
  EXPECT_EQ(health->maxHp, 3000);
  EXPECT_EQ(bar->value(), 100);
  EXPECT_EQ(bar->maxValue(), 100);

  // A fall (a local call) may still take any amount; no remote check applies to it.
  health->TakeDamage(30, health->transform().position(), Vector3(0), 0, "ground");
  EXPECT_EQ(health->hp, 70);
}

// The push alone, frame by frame.
class Knockback : public ::testing::Test {
 protected:
  Knockback() : app(testing_support::QuietConfig("knockback", GameRegistry(), HF_ASSETS_DIR)) {
    engine::AppScope scope(app);
    push = app.CreateGameObject("player")->AddComponent<PlayerKnockback>();
    app.Tick(0.02f);
  }
  // Frames until the push stops moving the player.
  int FramesToFade() {
    // Counts until the push is no longer than 0.2. The cap of 1000 turns a push that never fades
    // into a failed bound instead of an endless loop. The caller must hold the AppScope.
    int frames = 0;
    while (engine::math::Length(push->impact) > 0.2f && frames < 1000) {
      app.Tick(0.02f);
      ++frames;
    }
    return frames;
  }
  engine::App app;
  PlayerKnockback* push = nullptr;
};

TEST_F(Knockback, APushPointsUpFadesInAbout65FramesAndNeverActsWhileFrozen) {
  engine::AppScope scope(app);
  push->AddImpact(Vector3(3, -4, 0), 20);
  // (3, -4, 0) has length 5, so its direction is (0.6, -0.8, 0); y is turned upwards and the
  // impact 20 is divided by 3, giving about (4, 5.33, 0).
  EXPECT_NEAR(push->impact.x, 0.6f * 20 / 3, 1e-4);
  EXPECT_NEAR(push->impact.y, 0.8f * 20 / 3, 1e-4);
  int frames = FramesToFade();
  EXPECT_GE(frames, 63);
  EXPECT_LE(frames, 66);

  // A burn carries no push.
  push->impact = Vector3(0);
  // A zero direction cannot be normalised by its length; the push must stay exactly zero, and a
  // NaN would fail this comparison.
  push->AddImpact(Vector3(0), 0);
  EXPECT_EQ(push->impact, Vector3(0));

  push->AddImpact(Vector3(0, 1, 0), 20);
  // Freezing drops the push already under way, and one added during the freeze is ignored, not
  // stored: after the thaw the impact is still zero.
  push->SetFreeze(true);
  EXPECT_EQ(push->impact, Vector3(0));
  push->AddImpact(Vector3(0, 1, 0), 20);
  app.Tick(0.02f);
  EXPECT_EQ(push->impact, Vector3(0));
  push->SetFreeze(false);
  EXPECT_EQ(push->impact, Vector3(0));
}

}  // namespace
}  // namespace hf::testing
