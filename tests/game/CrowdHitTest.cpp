// Several attackers landing their hits on one player in the same frame: a human is
// turned once and a zombie dies once, with one kill for one attacker and one feed line,
// the same on every client; and an infecting hit on a player who has just died counts no
// second death.
#include <gtest/gtest.h>

#include "WeaponFixture.h"
#include "engine/ui/Text.h"
#include "game/core/GameExtensions.h"
#include "game/core/PlayerProperties.h"
#include "game/hud/GameUI.h"
#include "game/player/PlayerEvents.h"
#include "net/view/NetworkView.h"

namespace hf::testing {
namespace {

// Kill-feed lines of App i about `killed`, as their killers; the game's own first
// infections of the attackers are left out.
std::vector<std::string> KillersIn(Fight& f, int i, const std::string& killed) {
  std::vector<std::string> out;
  engine::AppScope scope(f.app(i));
  GameUI* ui = GameUI::Instance->Get();
  if (!ui || !ui->kill_feed_root) return out;
  for (engine::Transform* line : ui->kill_feed_root->children()) {
    auto labels = line->gameObject().GetComponentsInChildren<engine::Text>();
    if (labels.size() >= 2 && labels[0]->text == killed && labels[1]->text != "Infection") {
      out.push_back(labels[1]->text);
    }
  }
  return out;
}

// "Kills/Deaths" of `nick` as App i sees them.
std::string ScoreSeen(Fight& f, int i, const std::string& nick) {
  net::Player* p = FindByName(f.m.sim.client(i).PlayerList(), nick);
  if (!p) return "none";
  return std::to_string(PlayerProperties::GetKills(*p)) + "/" +
         std::to_string(PlayerProperties::GetDeaths(*p));
}

// The master's pick (client 0 created the room).
void TurnByTheGame(Fight& f, int i) {
  engine::AppScope scope(f.app(0));
  f.Copy(0, f.Nick(i))->photonView()->Call("Infection", net::RpcTarget::All,
                                           std::string("Infection"));
}

TEST(CrowdHit, ManyHitsInOneFrameTurnOrKillTheVictimOnceForTheFirstAttacker) {
  struct Case {
    const char* what;
    bool zombiesAttack;  // zombies' hands on a human, or humans' pistols on a zombie
  } cases[] = {{"infection", true}, {"kill", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No infection by the clock while the fight runs.
    Fight f(4, "Infection", [](GameModeData& m) { m.timeToStartInfection = 600; });
    ASSERT_TRUE(f.ok);
    const std::string victim = f.Nick(0);
    // Three attackers within reach of the hands, on three sides of the victim.
    f.Place(0, engine::Vector3(16, 1.08f, 1));
    f.Place(1, engine::Vector3(16, 1.08f, -0.6f), 0);
    f.Place(2, engine::Vector3(16, 1.08f, 2.6f), 180);
    f.Place(3, engine::Vector3(17.1f, 1.08f, -0.1f), -45);
    for (int i = 1; i < 4; ++i) {
      if (c.zombiesAttack) TurnByTheGame(f, i);
    }
    if (!c.zombiesAttack) TurnByTheGame(f, 0);
    f.m.sim.RunFor(0.6);
    if (!c.zombiesAttack) {
      engine::AppScope scope(f.app(0));
      f.Copy(0, victim)->playerHealth->hp = 1;  // any one hit is fatal
    }
    int infections = 0;  // the infection event, over all copies of the victim
    for (int i = 0; i < 4; ++i) {
      engine::AppScope scope(f.app(i));
      f.Copy(i, victim)->playerEvents->OnPlayerInfection +=
          [&infections](std::string, bool) { ++infections; };
    }
    for (int i = 1; i < 4; ++i) {
      if (!c.zombiesAttack) f.Hold(i, "Deagle");
      f.Held(i)->ammo_in_clip = 7;
      f.NoSpray(i);
      engine::GameObject* torso = f.Part(i, victim, "Torso");
      ASSERT_NE(torso, nullptr) << i;
      f.AimAt(i, torso->transform().position());
    }
    f.Forget();
    for (int i = 1; i < 4; ++i) f.Shoot(i);  // all in the same frame
    for (int i = 1; i < 4; ++i) {
      ASSERT_EQ(f.Sent(i, c.zombiesAttack ? "Infection" : "TakeDamage").size(), 1u) << i;
    }
    f.m.sim.RunFor(0.6);

    // The first hit to reach the victim's own client wins, whichever attacker that is;
    // every client posts that one and scores it alone.
    const std::vector<std::string> killers = KillersIn(f, 0, victim);
    ASSERT_EQ(killers.size(), 1u);
    const std::string first = killers[0];
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(KillersIn(f, i, victim), killers);
      EXPECT_EQ(ScoreSeen(f, i, victim), "0/1");
      for (int a = 1; a < 4; ++a) {
        EXPECT_EQ(ScoreSeen(f, i, f.Nick(a)), f.Nick(a) == first ? "1/0" : "0/0") << a;
      }
      EXPECT_EQ(f.Copy(i, victim)->playerType, PlayerType::Zombie);
    }
    EXPECT_EQ(infections, c.zombiesAttack ? 4 : 0);
  }
}

TEST(CrowdHit, AZombiesHitOnAPlayerWhoDiedInTheSameFrameCountsNothing) {
  Fight f(2, "Infection", [](GameModeData& m) { m.timeToStartInfection = 600; });
  ASSERT_TRUE(f.ok);
  const std::string victim = f.Nick(0), zombie = f.Nick(1);
  f.Place(0, engine::Vector3(16, 1.08f, 1));
  f.Place(1, engine::Vector3(16, 1.08f, -0.6f), 0);
  TurnByTheGame(f, 1);
  f.m.sim.RunFor(0.6);
  f.NoSpray(1);
  engine::GameObject* torso = f.Part(1, victim, "Torso");
  ASSERT_NE(torso, nullptr);
  f.AimAt(1, torso->transform().position());
  f.Forget();
  {
    engine::AppScope scope(f.app(0));
    f.Copy(0, victim)->playerHealth->TakeDamage(1000, engine::Vector3(0), engine::Vector3(0), 0,
                                                "ground");
  }
  f.Shoot(1);
  ASSERT_EQ(f.Sent(1, "Infection").size(), 1u);
  f.m.sim.RunFor(0.6);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(KillersIn(f, i, victim), std::vector<std::string>{"ground"});
    EXPECT_EQ(ScoreSeen(f, i, victim), "0/1");
    EXPECT_EQ(ScoreSeen(f, i, zombie), "0/0");
  }
}

}  // namespace
}  // namespace hf::testing
