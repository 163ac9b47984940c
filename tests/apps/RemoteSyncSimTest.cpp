// The scripted fight over a poor link (100 ms each way, 5 % of the packets lost): every
// phone's copies of the others end where their owners are, holding what they hold, and
// the shots the watchers replay draw effects without ever dealing damage.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/core/NetworkObjectManager.h"
#include "game/match/GameManager.h"
#include "game/netsync/V_LookSync.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/sim/SimHarness.h"
#include "ExampleRuns.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

struct Owned {
  engine::Vector3 position;
  engine::Vector3 lookForward;  // the camera's
  float pitch = 0;              // as the look stream encodes it
  std::string weapon;
};

TEST(RemoteSyncSimTest, OverALossyLinkCopiesConvergeAndReplaysNeverDamage) {
  SimConfig c = ExampleConfig("fight.json", 3, 20, 3);
  c.latencyMs = 100;
  c.loss = 0.05;
  std::ostringstream log, notes;
  Simulator sim(c, notes, &log);
  sim.Run();
  const std::string events = log.str();

  // Player1 switched to the pistol and back, then fired the rifle at Player2: both
  // watchers saw the changes and replayed its shots.
  for (const char* watcher : {"Player2", "Player3"}) {
    std::vector<std::string> weapons;
    for (const Json& e : Lines(events, "remote_weapon")) {
      if (e["app"] == watcher && e["player"] == "Player1") weapons.push_back(e["weapon"]);
    }
    ASSERT_GE(weapons.size(), 2u) << watcher;
    EXPECT_EQ(weapons.back(), "M249") << watcher;
    int replays = 0;
    for (const Json& e : Lines(events, "replay_shot")) {
      if (e["app"] == watcher && e["shooter"] == "Player1") {
        EXPECT_EQ(e["weapon"], "M249");
        ++replays;
      }
    }
    EXPECT_GT(replays, 0) << watcher;
  }
  // Damage comes only from the shooter's own phone: every hit line is its own player's,
  // and every damage call it sent follows one of them.
  std::map<std::string, int> hits, damageCalls;
  for (const Json& e : Lines(events, "hit")) {
    EXPECT_EQ(e["app"], e["shooter"]);
    ++hits[e["app"].get<std::string>()];
  }
  for (const Json& e : Lines(events, "rpc_send")) {
    if (e["method"] == "TakeDamage" && e["target"] != "master")
      ++damageCalls[e["app"].get<std::string>()];
  }
  EXPECT_FALSE(hits.empty());
  EXPECT_EQ(damageCalls, hits);

  // Each phone's copy of each other player stands where that player stands and shows
  // the weapon it holds.
  net::SimHarness& h = sim.harness();
  std::map<std::string, Owned> owned;
  for (int i = 0; i < 3; ++i) {
    engine::AppScope scope(h.app(i));
    GameManager* gm = GameManager::Instance->Get();
    ASSERT_TRUE(gm && gm->localPlayer) << i;
    auto* w = gm->localPlayer->GetComponent<PlayerWeaponManager>();
    engine::Transform& camera = gm->localPlayerManager->playerCamera->transform();
    owned[h.app(i).label()] = {gm->localPlayer->transform().position(), camera.forward(),
                               V_LookSync::EncodePitch(camera.eulerAngles().x),
                               w->currentLocalWeapon};
  }
  for (int i = 0; i < 3; ++i) {
    engine::AppScope scope(h.app(i));
    for (const auto& [nick, own] : owned) {
      if (nick == h.app(i).label()) continue;
      PlayerManager* copy = NetworkObjectManager::Instance()->GetPlayer(nick);
      ASSERT_NE(copy, nullptr) << nick << " on " << h.app(i).label();
      engine::Vector3 d = copy->transform().position() - own.position;
      EXPECT_LT(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.25f)
          << nick << " on " << h.app(i).label();
      EXPECT_EQ(copy->GetComponent<PlayerWeaponManager>()->currentNetworkWeapon, own.weapon)
          << nick << " on " << h.app(i).label();
      // The look: the copy's camera faces where the owner's does, within a few degrees,
      // and the spine's pitch is the owner's.
      engine::Vector3 f = copy->playerCamera->transform().forward();
      float dot = f.x * own.lookForward.x + f.y * own.lookForward.y + f.z * own.lookForward.z;
      EXPECT_GT(dot, std::cos(5 * 3.14159265f / 180)) << nick << " on " << h.app(i).label();
      EXPECT_NEAR(copy->GetComponent<V_LookSync>()->v_look_angel_network, own.pitch, 0.01f)
          << nick << " on " << h.app(i).label();
    }
  }
}

}  // namespace
}  // namespace hf::sim
