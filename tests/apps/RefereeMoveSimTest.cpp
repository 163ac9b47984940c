// The referee holds the players' streamed moves and health to the rules: a phone that
// moves faster than it can, jumps across the map or ignores the damage it takes is refused
// within a second (everyone's copy of it stays where it last moved within the rules) and
// removed within ten, while honest bots over a whole map, at any latency, with jitter and
// loss, never break a rule, through every spawn, respawn, round and change of map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "ExampleRuns.h"
#include "bots/cheat/Cheat.h"
#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "game/core/NetworkObjectManager.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/referee/RefereeReport.h"
#include "net/client/RoomClient.h"
#include "net/server/RoomServer.h"
#include "net/sim/SimHarness.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

// The referee's lines that speak of a violation by `nick` (any player when empty).
std::vector<Json> Violations(const std::string& events, const std::string& nick = "") {
  std::vector<Json> out;
  for (const Json& e : Lines(events, "log", "referee")) {
    const std::string text = e["text"].get<std::string>();
    const bool move = text.rfind("Referee: refused a move of ", 0) == 0;
    const bool health = text.find(" ignores the damage it takes") != std::string::npos;
    const std::size_t at = text.find(" " + nick + (move ? ":" : " "));
    if ((move || health) && (nick.empty() || at != std::string::npos)) out.push_back(e);
  }
  return out;
}

// Where phone `viewer` (or the referee, when null) shows `nick`'s player.
std::optional<engine::Vector3> CopyOf(engine::App& viewer, const std::string& nick) {
  engine::AppScope scope(viewer);
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  PlayerManager* p = registry ? registry->GetPlayer(nick) : nullptr;
  if (!p) return std::nullopt;
  return p->transform().position();
}

bool AtSpawnPoint(engine::App& app, const engine::Vector3& at) {
  engine::AppScope scope(app);
  GameManager* match = GameManager::Instance->Get();
  if (!match) return false;
  for (const auto& point : match->spawnPoints) {
    if (point.Get() && glm::distance(point.Get()->transform().position(), at) < 3.0f) return true;
  }
  return false;
}

struct CheatCase {
  bots::Cheat cheat;
  const char* name;
};

class CheaterTest : public ::testing::TestWithParam<CheatCase> {};

TEST_P(CheaterTest, IsRefusedWithinASecondAndRemovedWithinTen) {
  SimConfig config = QuietConfig(10, 60, 11);
  config.mode = "Survival";
  config.latencyMs = 100;
  config.jitterMs = 20;
  config.loss = 0.05;
  std::ostringstream notes, log;
  Simulator sim(config, notes, &log);
  net::SimHarness& h = sim.harness();
  constexpr int kCheater = 3;
  while (h.now() < 15) sim.Step();
  ASSERT_TRUE(h.client(kCheater).InRoom());
  const std::string nick = h.client(kCheater).NickName();
  std::unique_ptr<bots::Cheater> cheater =
      bots::MakeCheater(GetParam().cheat, {h.app(kCheater), h.client(kCheater), 5});
  sim.SetAfterPhoneFrame([&](int phone) {
    if (phone == kCheater && h.client(kCheater).InRoom()) cheater->Update();
  });
  const double start = h.now();
  // The cheat shows when the cheater first moves faster than anyone may (a spawn aside),
  // or, in god mode, when it is first hit.
  const bool god = GetParam().cheat == bots::Cheat::GodMode;
  double cheatShows = -1, refusedAt = -1, removedAt = -1;
  bool copiesChecked = false;
  std::optional<engine::Vector3> before = CopyOf(h.app(kCheater), nick);
  std::size_t read = log.str().size();  // of the log, so far
  while (h.now() < start + 30 && removedAt < 0) {
    const double then = h.now();
    sim.Step();
    if (!h.client(kCheater).InRoom()) removedAt = h.now();
    const std::string events = log.str();
    const std::string fresh = events.substr(read, events.rfind('\n') + 1 - read);
    read += fresh.size();
    const std::optional<engine::Vector3> now = CopyOf(h.app(kCheater), nick);
    if (cheatShows < 0 && god) {
      for (const Json& e : Lines(fresh, "rpc_recv", h.app(kCheater).label())) {
        if (e["method"] == "TakeDamage") cheatShows = e["t"].get<double>();
      }
    } else if (cheatShows < 0 && before && now && glm::distance(*before, *now) > 12.0f * (h.now() - then) &&
               !AtSpawnPoint(h.app(kCheater), *now)) {
      cheatShows = h.now();
    }
    before = now;
    if (refusedAt < 0) {
      const std::vector<Json> v = Violations(fresh, nick);
      if (!v.empty()) refusedAt = v.front()["t"].get<double>();
    }
    // Half a second into the refusal every copy of the cheater stands where the referee
    // last let it go, together, and not where the cheater is.
    if (refusedAt > 0 && !copiesChecked && !god && h.now() > refusedAt + 0.5 && removedAt < 0) {
      copiesChecked = true;
      std::optional<engine::Vector3> first;
      for (int i = 0; i < h.size(); ++i) {
        if (i == kCheater) continue;
        const std::optional<engine::Vector3> copy = CopyOf(h.app(i), nick);
        ASSERT_TRUE(copy && now) << i;
        if (!first) first = copy;
        EXPECT_LT(glm::distance(*copy, *first), 0.2f) << "phone " << i << " shows another pose";
        EXPECT_GT(glm::distance(*copy, *now), 2.0f) << "phone " << i << " shows the cheater's move";
      }
      const std::optional<engine::Vector3> referee = CopyOf(*sim.Referees().at(0), nick);
      ASSERT_TRUE(referee);
      // The referee's copy went on along the last step it read, one stream interval.
      EXPECT_LT(glm::distance(*referee, *first), 3.0f);
    }
  }
  for (int i = 0; i < 20; ++i) sim.Step();  // the removal's lines reach the log
  ASSERT_GE(cheatShows, 0) << "the cheat never showed";
  ASSERT_GE(refusedAt, 0) << "the cheat was never refused";
  ASSERT_GE(removedAt, 0) << "the cheater is still in the room";
  std::printf("[ %s ] refused %.2f s after the cheat showed, removed %.2f s after\n", GetParam().name,
              refusedAt - cheatShows, removedAt - cheatShows);
  // God mode is held to the hit for a second before it is told.
  EXPECT_LE(refusedAt - cheatShows, god ? 1.3 : 1.0);
  EXPECT_LE(removedAt - cheatShows, 10.0);
  if (!god) {
    EXPECT_TRUE(copiesChecked);
  }
  bool told = false;
  for (const Json& e : Lines(log.str(), "log", h.app(kCheater).label())) {
    told |= e["text"].get<std::string>().find("Removed by the referee: ") != std::string::npos;
  }
  EXPECT_TRUE(told);
  // The honest players play on, and nothing of theirs was refused.
  for (int i = 0; i < h.size(); ++i) {
    if (i == kCheater) continue;
    EXPECT_TRUE(h.client(i).InRoom()) << i;
    for (const Json& e : Violations(log.str(), h.client(i).NickName())) ADD_FAILURE() << e.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Cheats, CheaterTest,
                         ::testing::Values(CheatCase{bots::Cheat::Speed, "speed"},
                                           CheatCase{bots::Cheat::Teleport, "teleport"},
                                           CheatCase{bots::Cheat::GodMode, "god_mode"}),
                         [](const ::testing::TestParamInfo<CheatCase>& i) { return std::string(i.param.name); });

// Infection over its first map (its rounds and the change of map), Survival (no clock,
// a respawn two seconds after every death) for a while.
struct HonestCase {
  const char* mode;
  double latencyMs;
};

class HonestMovesTest : public ::testing::TestWithParam<HonestCase> {};

TEST_P(HonestMovesTest, BreakNoRuleOverAWholeMap) {
  const bool survival = std::string(GetParam().mode) == "Survival";
  SimConfig config = QuietConfig(10, survival ? 120 : 900, 7);
  config.mode = GetParam().mode;
  config.wholeMap = !survival;
  config.latencyMs = GetParam().latencyMs;
  config.jitterMs = 30;
  config.loss = 0.05;
  config.threads = 4;
  std::ostringstream notes, log;
  Simulator sim(config, notes, &log);
  const RunResult result = sim.Run();
  const std::string events = log.str();
  if (!survival) {
    ASSERT_TRUE(result.mapOver) << "the first map did not end";
  }
  const std::vector<engine::App*> referees = sim.Referees();
  ASSERT_EQ(referees.size(), 1u);
  const RefereeReport* report = RefereeReportOf(*referees[0]);
  ASSERT_NE(report, nullptr);
  const MoveFigures& m = report->moves;
  std::printf("[ %s %.0f ms ] %llu writes, %llu spawns; worst budget used: across %.2f of %.2f m, up %.2f of %.2f m, "
              "down %.2f m, at most %.0f%% of a push; slowest health %.2f s (%llu of %llu hits followed)\n",
              GetParam().mode, GetParam().latencyMs, static_cast<unsigned long long>(m.writes),
              static_cast<unsigned long long>(m.spawns), m.horizontalM, m.horizontalBudgetM, m.upM, m.upBudgetM,
              m.downM, 100.0 * m.pushShare, report->health.followS, static_cast<unsigned long long>(report->health.followed),
              static_cast<unsigned long long>(report->health.hits));
  for (const Json& e : Violations(events)) ADD_FAILURE() << e.dump();
  EXPECT_EQ(m.refusals, 0u);
  EXPECT_EQ(sim.harness().server()->stats().streamHolds, 0u);
  for (int i = 0; i < sim.harness().size(); ++i) EXPECT_TRUE(sim.harness().client(i).InRoom()) << i;
  // Every player spawned once a round at least, and the map's end moved them all on.
  EXPECT_GT(m.spawns, 10u);
  EXPECT_GT(m.writes, 1000u);
  EXPECT_GT(report->health.hits, 0u);
}

INSTANTIATE_TEST_SUITE_P(Latency, HonestMovesTest,
                         ::testing::Values(HonestCase{"Survival", 0}, HonestCase{"Survival", 100},
                                           HonestCase{"Survival", 250}, HonestCase{"Infection", 0},
                                           HonestCase{"Infection", 100}, HonestCase{"Infection", 250}),
                         [](const ::testing::TestParamInfo<HonestCase>& i) {
                           return std::string(i.param.mode) + "_" + std::to_string(static_cast<int>(i.param.latencyMs)) +
                                  "ms";
                         });

}  // namespace
}  // namespace hf::sim
