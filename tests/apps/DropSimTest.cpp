// A phone whose link is cut in the middle of a six-phone match: back within the room's
// player TTL it plays on as the same player (actor, side, health, ammunition, score) and
// nobody sees it leave; cut for longer than the TTL it ends in the lobby and the others
// are told it has disconnected. The event log of a run is the same for the same seed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "ExampleRuns.h"
#include "engine/core/App.h"
#include "game/core/NetworkObjectManager.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/PlayerHealth.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"

namespace hf::sim {
namespace {

constexpr double kCutAt = 20;

// Six phones in a survival match (no infection, no clock, so nothing but the cut changes
// a player's side or health); Player3 fires a burst before its link is cut.
std::filesystem::path WriteScript(double cutSeconds) {
  std::ostringstream s;
  s << R"({"steps": [
  {"at": 4, "client": "Player1", "action": "create", "name": "Yard", "mode": "Survival", "map": "Outpost", "size": 6})";
  for (int i = 2; i <= 6; ++i) {
    s << ",\n  {\"at\": 4, \"client\": \"Player" << i << "\", \"action\": \"join\", \"name\": \"Yard\"}";
  }
  s << R"(,
  {"at": 14, "client": "Player3", "action": "button", "name": "Fire", "for": 0.4},
  {"at": )" << kCutAt << R"(, "client": "Player3", "action": "drop", "for": )" << cutSeconds << R"(}
]})";
  auto path = std::filesystem::temp_directory_path() /
              ("hf-drop-" + std::to_string(::getpid()) + "-" + std::to_string(cutSeconds) + ".json");
  std::ofstream(path) << s.str();
  return path;
}

struct Standing {
  std::int32_t actor = 0;
  PlayerType side = PlayerType::Spectator;
  float hp = -1;
  int ammo = -1;
  engine::Value kills, deaths;
};

// Player3 as its own phone has it.
Standing StandingOf(engine::App& app, net::RoomClient& client) {
  engine::AppScope scope(app);
  Standing s;
  s.actor = client.LocalPlayer().actorNumber;
  if (const engine::Value* k = client.LocalPlayer().Get("Kills")) s.kills = *k;
  if (const engine::Value* d = client.LocalPlayer().Get("Deaths")) s.deaths = *d;
  NetworkObjectManager* players = NetworkObjectManager::Instance();
  PlayerManager* me = players ? players->GetPlayer("Player3") : nullptr;
  if (!me) return s;
  s.side = me->playerType;
  if (auto* health = me->GetComponent<PlayerHealth>()) s.hp = health->hp;
  if (auto* weapon = app.FindObjectOfType<LocalWeapon>()) s.ammo = weapon->ammo_in_clip;
  return s;
}

bool SeesPlayer3(engine::App& app) {
  engine::AppScope scope(app);
  NetworkObjectManager* players = NetworkObjectManager::Instance();
  return players && players->GetPlayer("Player3");
}

struct DropRun {
  explicit DropRun(double cutSeconds, std::uint64_t seed = 7) {
    script = WriteScript(cutSeconds);
    SimConfig c = QuietConfig(6, kCutAt + cutSeconds + 8, seed);
    c.scriptFile = script;
    sim = std::make_unique<Simulator>(c, notes, &log);
    while (sim->harness().now() < kCutAt - 0.05) sim->Step();
    before = StandingOf(sim->harness().app(2), sim->harness().client(2));
    sim->Run();
    events = log.str();
    std::filesystem::remove(script);
  }
  std::filesystem::path script;
  std::ostringstream log, notes;
  std::unique_ptr<Simulator> sim;
  Standing before;
  std::string events;
};

bool ToldDisconnected(const std::string& events, const std::string& app) {
  for (const Json& e : Lines(events, "chat", app)) {
    if (e["text"].get<std::string>().find("Player3 has disconnected") != std::string::npos) return true;
  }
  return false;
}

TEST(DropSimTest, APhoneBackWithinTheTtlPlaysOnAsTheSamePlayerAndNobodySeesItLeave) {
  for (double cut : {3.0, 15.0}) {
    SCOPED_TRACE("cut of " + std::to_string(cut) + " s");
    DropRun run(cut);
    EXPECT_EQ(run.notes.str(), "");
    net::SimHarness& h = run.sim->harness();
    ASSERT_GT(run.before.actor, 0);
    ASSERT_EQ(run.before.side, PlayerType::Human);
    ASSERT_GE(run.before.ammo, 0);
    Standing after = StandingOf(h.app(2), h.client(2));
    EXPECT_TRUE(h.client(2).InRoom());
    EXPECT_EQ(after.actor, run.before.actor);
    EXPECT_EQ(after.side, run.before.side);
    EXPECT_EQ(after.hp, run.before.hp);
    EXPECT_EQ(after.ammo, run.before.ammo);
    EXPECT_EQ(after.kills, run.before.kills);
    EXPECT_EQ(after.deaths, run.before.deaths);
    for (int other : {0, 1, 3, 4, 5}) {
      const std::string app = h.app(other).label();
      EXPECT_FALSE(ToldDisconnected(run.events, app)) << app;
      EXPECT_TRUE(SeesPlayer3(h.app(other))) << app;
    }
    // The phone's own log: the resume's steps, and no return to the lobby.
    auto steps = Lines(run.events, "reconnect", "Player3");
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps.front()["state"], "start");
    EXPECT_EQ(steps[1]["state"], "attempt");
    EXPECT_EQ(steps.back()["state"], "done");
    EXPECT_EQ(steps.back()["actor"], run.before.actor);
    for (const Json& e : Lines(run.events, "scene", "Player3")) {
      EXPECT_LT(e["t"].get<double>(), kCutAt) << "no scene loads after the cut";
    }
  }
}

TEST(DropSimTest, APhoneCutForLongerThanTheTtlEndsInTheLobbyAndTheOthersAreTold) {
  DropRun run(40);
  net::SimHarness& h = run.sim->harness();
  EXPECT_EQ(h.app(2).scene().name(), "Lobby");
  auto steps = Lines(run.events, "reconnect", "Player3");
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.back()["state"], "given up");
  for (int other : {0, 1, 3, 4, 5}) {
    const std::string app = h.app(other).label();
    EXPECT_TRUE(ToldDisconnected(run.events, app)) << app;
    EXPECT_FALSE(SeesPlayer3(h.app(other))) << app;
  }
}

TEST(DropSimTest, TheSameSeedGivesTheSameEventLog) {
  DropRun first(15, 3);
  DropRun second(15, 3);
  EXPECT_FALSE(first.events.empty());
  EXPECT_TRUE(first.events == second.events) << "the logs differ";
}

}  // namespace
}  // namespace hf::sim
