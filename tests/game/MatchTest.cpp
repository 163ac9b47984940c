// The match controller over the network: the waiting master, the clock and the
// infection, the early-clock restart, round breaks with the spawn deal, the map change,
// a room falling to one player and a late joiner after the infection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "MatchFixture.h"
#include "engine/ui/Text.h"
#include "game/core/PlayerProperties.h"
#include "game/core/RoomProperties.h"
#include "game/hud/GameUI.h"

namespace hf::testing {
namespace {

// GetStartTime takes no client argument, so the scope decides whose copy of the room is read. The
// result is network time in seconds, comparable with SentCall::time and RoomClient::Time().
float StartTime(net::SimHarness& sim, int i) {
  engine::AppScope scope(sim.app(i));
  return RoomProperties::GetStartTime();
}

// Gives an empty string while client i has no GameUI or no timer text, so a wait can poll it at
// any moment without dereferencing null.
std::string TimerText(net::SimHarness& sim, int i) {
  engine::AppScope scope(sim.app(i));
  GameUI* ui = GameUI::Instance->Get();
  return ui && ui->timer ? ui->timer->text : "";
}

TEST(MatchTest, AMasterAloneWaitsUntilASecondPlayerJoins) {
  MatchSim m(2);
  ASSERT_TRUE(m.Enter(0));
  GameManager* master = m.Controller(0);
  EXPECT_FALSE(master->gameStarted);
  net::Player& me = m.sim.client(0).LocalPlayer();
  PlayerProperties::SetKills(me, 5);  // a score from before the second player came
  m.sim.RunFor(3);
  EXPECT_EQ(m.Sent(0, "RoundIsOver").size(), 0u);
  // While the master waits, the room must hold no start time at all. The same lookup after the
  // second player joins shows that the clock has been published.
  EXPECT_FALSE(m.sim.client(0).CurrentRoom()->Get("StartTime"));

  ASSERT_TRUE(m.Enter(1));
  ASSERT_TRUE(m.sim.RunUntil([&] { return master->gameStarted; }, 2));
  // Starting the match wipes the 5 kills set during the wait, so nobody carries a score into the
  // first round.
  EXPECT_EQ(PlayerProperties::GetKills(me), 0);
  EXPECT_FALSE(PlayerProperties::GetHumanSkin(me).empty());
  EXPECT_FALSE(PlayerProperties::GetZombieSkin(me).empty());
  EXPECT_TRUE(m.sim.client(0).CurrentRoom()->Get("StartTime"));
  EXPECT_EQ(master->localPlayer->transform().position(), master->spawnPoints[0]->transform().position());
  // The other client follows the master's clock.
  m.sim.RunFor(2);
  // The follower's reference must equal the published start exactly, with no offset for its own
  // join time. Equal references are what make the two timer texts below agree.
  EXPECT_FLOAT_EQ(m.Controller(1)->m_Reference, StartTime(m.sim, 0));
  EXPECT_EQ(TimerText(m.sim, 0), TimerText(m.sim, 1));
}

TEST(MatchTest, TheCountdownAndTheInfectionGoOutOnceAtTheirTimes) {
  MatchSim m(3, [](GameModeData& mode) { mode.timeToStartInfection = 30; });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.Enter(i));
  // The start comes soon after the second client joins, so 35 s from the last join covers the
  // infection at 30 s with some room to spare.
  m.sim.RunFor(35);
  float start = StartTime(m.sim, 0);
  auto countdown = m.Sent(0, "PlaySoundTimerToInfection");
  auto infection = m.Sent(0, "Infection");
  ASSERT_EQ(countdown.size(), 1u);
  ASSERT_EQ(infection.size(), 1u);
  // The countdown goes out 10 s before the infection: 30 - 10 = 20 s after the start. The upper
  // bound allows one 0.02 s frame plus rounding, because the master notices the moment on the
  // first frame past it.
  EXPECT_GT(countdown[0].time - start, 20.0);
  EXPECT_LE(countdown[0].time - start, 20.0 + 0.021);
  EXPECT_GT(infection[0].time - start, 30.0);
  EXPECT_LE(infection[0].time - start, 30.0 + 0.021);
  EXPECT_EQ(infection[0].args, (engine::ValueArray{engine::Value("Infection")}));
  for (int i = 1; i < 3; ++i) EXPECT_TRUE(m.Sent(i, "Infection").empty());
  EXPECT_TRUE(m.sim.client(1).CurrentRoom()->Get("Infected")->get<bool>());
}

TEST(MatchTest, AMasterHandOverPlaysOneCountdownPerRound) {
  struct Case {
    const char* label;
    // With the infection at 30 s the countdown is due at 20 s, so 23 falls after it was sent and
    // 15 before. The two cases catch a repeated countdown and a lost one.
    double handOverAt;  // seconds into the round
  } cases[] = {
      {"during the countdown: the new master knows it went out", 23},
      {"before the countdown: the new master sends it", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MatchSim m(3, [](GameModeData& mode) { mode.timeToStartInfection = 30; });
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m.Enter(i));
    int received[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      // Sends and receptions are counted separately: one send could still miss a client or run
      // twice on it, which the sent list would not show.
      m.sim.client(i).trace().rpcReceived =
          [&received, i](const net::NetworkView&, const std::string& method,
                         const net::MessageInfo&, const engine::ValueArray&) {
            if (method == "PlaySoundTimerToInfection") ++received[i];
          };
    }
    float start = StartTime(m.sim, 0);
    // The start is in network time, so subtracting the present network time gives the seconds
    // still to run, whatever the joins took.
    m.sim.RunFor(start + c.handOverAt - m.sim.client(0).Time());
    // Pausing the app is what makes the master give up its role. It resumes once the role has
    // moved, so it can still receive the countdown as an ordinary client.
    m.sim.app(0).SetPaused(true);
    ASSERT_TRUE(m.sim.RunUntil([&] { return !m.sim.client(0).IsMasterClient(); }, 2));
    m.sim.app(0).SetPaused(false);
    // Stops at 29 s, well past the countdown at 20 s but short of the infection at 30 s.
    m.sim.RunFor(start + 29 - m.sim.client(0).Time());

    std::size_t sent = 0;
    // Summed over all clients, since the sender is the old master in the first case and the new
    // one in the second.
    for (int i = 0; i < 3; ++i) sent += m.Sent(i, "PlaySoundTimerToInfection").size();
    EXPECT_EQ(sent, 1u);
    // Every client, the sender included, runs it once.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(received[i], 1) << "client " << i;
  }
}

TEST(MatchTest, AClockThatRunsOutInTheFirstSevenSecondsRestarts) {
  // A 5 s round first runs out before 7 s have passed since the level loaded, so the clock
  // restarts. The second 5 s run ends at about 10 s, past the limit, and may end the round.
  MatchSim m(2, [](GameModeData& mode) { mode.roundTime = 5; });
  ASSERT_TRUE(m.Enter(0));
  ASSERT_TRUE(m.Enter(1));
  float first = StartTime(m.sim, 0);
  m.sim.RunUntil([&] { return StartTime(m.sim, 0) != first; }, 6);
  EXPECT_NE(StartTime(m.sim, 0), first);  // restarted instead of ending
  EXPECT_TRUE(m.Sent(0, "RoundIsOver").empty());
  ASSERT_TRUE(m.sim.RunUntil([&] { return !m.Sent(0, "RoundIsOver").empty(); }, 8));
  engine::AppScope scope(m.sim.app(0));
  EXPECT_GT(m.sim.app(0).clock().timeSinceLevelLoad(), 7.0f);
}

TEST(MatchTest, ARoundBreakDealsEveryoneAnotherSpawnAndAnnouncesTheRound) {
  MatchSim m(4, [](GameModeData& mode) {
    // 12 s is past the seven-second restart window, so the first expiry ends the round. The
    // infection at 100 s never comes, which leaves humans alive to win.
    mode.roundTime = 12;
    mode.timeToStartInfection = 100;
  });
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(m.Enter(i));
  ASSERT_TRUE(m.sim.RunUntil([&] { return !m.Sent(0, "RoundIsOver").empty(); }, 20));
  double over = m.Sent(0, "RoundIsOver")[0].time;
  // Gives the call time to cross the network before another client's panel is checked.
  m.sim.RunFor(0.2);
  {
    // Time ran out with humans left: a human win everywhere.
    engine::AppScope scope(m.sim.app(3));
    EXPECT_TRUE(GameUI::Instance->Get()->human_win_panel->activeSelf());
  }
  ASSERT_TRUE(m.sim.RunUntil([&] { return !m.Sent(0, "NextRound").empty(); }, 7));
  EXPECT_NEAR(m.Sent(0, "NextRound")[0].time - over, 5.0, 0.05);
  m.sim.RunFor(0.5);
  // Orders positions by x, then y, then z, so two players on exactly the same spot collapse into
  // one entry and the size check below fails.
  std::set<engine::Vector3, bool (*)(const engine::Vector3&, const engine::Vector3&)> places(
      [](const engine::Vector3& a, const engine::Vector3& b) {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
      });
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    GameManager* gm = m.Controller(i);
    places.insert(gm->localPlayer->transform().position());
    EXPECT_EQ(*m.sim.client(i).CurrentRoom()->Get("RoundKey"), engine::Value(2));
    EXPECT_FALSE(GameManager::isFinish.Get(m.sim.app(i)));
  }
  EXPECT_EQ(places.size(), 4u);
  // Every client shows the round line in its own chat.
  for (int i = 0; i < 4; ++i) {
    bool shown = false;
    for (engine::GameObject* o : m.sim.app(i).AllObjects()) {
      auto* t = o->GetComponent<engine::Text>();
      // The 2 is the new RoundKey. The 3 is the mode's own round count, which this test leaves
      // untuned.
      if (t && t->text == "<color=yellow>Round </color> <color=red>2/3</color> ") shown = true;
    }
    EXPECT_TRUE(shown) << i;
  }
}

TEST(MatchTest, AfterTheLastRoundTheMasterLoadsTheOtherMap) {
  MatchSim m(2, [](GameModeData& mode) {
    // Two rounds of 8 s with a 5 s break between them take at least 21 s, so the 40 s wait below
    // leaves room for the joins and the map load.
    mode.roundTime = 8;
    mode.rounds = 2;
    mode.timeToStartInfection = 100;
  });
  // The first mode plays Foundry and Harbor: from the one the rotation goes to the other.
  ASSERT_TRUE(m.Enter(0, "Infection", "Foundry"));
  ASSERT_TRUE(m.Enter(1, "Infection", "Foundry"));
  ASSERT_TRUE(m.sim.RunUntil([&] { return m.sim.app(1).scene().name() == "Harbor"; }, 40));
  ASSERT_TRUE(m.sim.RunUntil([&] { return m.sim.app(0).scene().name() == "Harbor"; }, 2));
  ASSERT_TRUE(m.sim.RunUntil([&] { return m.Controller(1) && m.Controller(1)->localPlayer; }, 5));
  m.sim.RunFor(1);
  // The round count starts again at 1 on the new map instead of running on from 2.
  EXPECT_EQ(*m.sim.client(1).CurrentRoom()->Get("RoundKey"), engine::Value(1));
  EXPECT_EQ(*m.sim.client(1).CurrentRoom()->Get("Map"), engine::Value("Harbor"));
  // One player object each: the old map's objects went with it.
  for (int i = 0; i < 2; ++i) {
    // Each app holds its own player and a copy of the other's, hence 2. Leftovers from Foundry
    // would raise the count.
    EXPECT_EQ(m.sim.app(i).FindGameObjectsWithTag("Human").size(), 2u) << i;
  }
}

TEST(MatchTest, ARoomFallingToOnePlayerStopsTheClock) {
  MatchSim m(2);
  ASSERT_TRUE(m.Enter(0));
  ASSERT_TRUE(m.Enter(1));
  m.sim.RunFor(1);
  m.sim.client(1).LeaveRoom();
  ASSERT_TRUE(m.sim.RunUntil([&] { return TimerText(m.sim, 0) == "Waiting"; }, 2));
  EXPECT_FALSE(m.Controller(0)->gameStarted);
  // Runs on to show that the stopped clock neither starts again nor ends the round while one
  // player remains.
  m.sim.RunFor(2);
  EXPECT_EQ(TimerText(m.sim, 0), "Waiting");
  EXPECT_TRUE(m.Sent(0, "RoundIsOver").empty());
}

TEST(MatchTest, ALateJoinerAfterTheInfectionIsSentGame) {
  MatchSim m(3, [](GameModeData& mode) { mode.timeToStartInfection = 12; });
  ASSERT_TRUE(m.Enter(0));
  ASSERT_TRUE(m.Enter(1));
  ASSERT_TRUE(m.sim.RunUntil([&] { return !m.Sent(0, "Infection").empty(); }, 20));
  m.Trace(2);
  ASSERT_TRUE(m.Enter(2));
  auto sent = m.Sent(2, "Infection");
  // The joiner makes this call itself, once, on entering. Its argument "game" sets it apart from
  // the "Infection" the master sends when the infection begins.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].args, (engine::ValueArray{engine::Value("game")}));
}

TEST(MatchTest, AMapWithoutThirtySpawnPointsSaysSoAndPlaysOn) {
  // The game's assets with one more map that lacks a spawn point.
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's copy, and the
  // removal below clears what an earlier run with the same id may have left.
  fs::path dir = fs::temp_directory_path() / ("hf-short-map-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::copy(HF_ASSETS_DIR, dir, fs::copy_options::recursive);
  nlohmann::json map = nlohmann::json::parse(std::ifstream(dir / "maps" / "Warehouse.json"));
  for (auto& o : map["objects"]) {
    // Dropping the first child takes the map from 30 spawn points to 29, the number the expected
    // error reports.
    if (o.value("name", "") == "SpawnPoints") o["children"].erase(o["children"].begin());
  }
  std::ofstream(dir / "maps" / "Short.json") << map.dump();
  {
    // The inner block destroys the simulation before the directory it reads its assets from is
    // removed.
    MatchSim m(2, {}, dir);
    ASSERT_TRUE(m.Enter(0, "Infection", "Short"));
    // No map is named here because Enter uses its map argument for client 0 alone; a joiner loads
    // the room's map through scene synchronisation.
    ASSERT_TRUE(m.Enter(1));
    EXPECT_EQ(m.sim.app(0).log().Count(engine::LogLevel::Error, "Количество спавнов 29 Не равняется 30"), 1u);
    ASSERT_TRUE(m.sim.RunUntil([&] { return m.Controller(0)->gameStarted; }, 2));
    m.sim.RunFor(2);
    EXPECT_EQ(m.sim.app(1).FindGameObjectsWithTag("Human").size(), 2u);
  }
  fs::remove_all(dir);
}

TEST(MatchTest, PausingTheMasterHandsTheRoleOnUnlessItIsAlone) {
  MatchSim m(2);
  ASSERT_TRUE(m.Enter(0));
  m.sim.app(0).SetPaused(true);
  m.sim.RunFor(0.5);
  // With nobody to take over, the paused master keeps the role. The same pause after a second
  // client has joined moves it.
  EXPECT_TRUE(m.sim.client(0).IsMasterClient());
  m.sim.app(0).SetPaused(false);
  ASSERT_TRUE(m.Enter(1));
  m.sim.app(0).SetPaused(true);
  ASSERT_TRUE(m.sim.RunUntil([&] { return m.sim.client(1).IsMasterClient(); }, 2));
  m.sim.app(0).SetPaused(false);
  // The new master's clock now decides: it keeps the reference it had.
  m.sim.RunFor(1.5);
  EXPECT_TRUE(m.Controller(1)->gameStarted);
}

TEST(MatchTest, TimeFormat) {
  struct Case {
    float m, s;
    const char* text;
  } cases[] = {{2, 6, "02:06"}, {0, 0, "00:00"}, {59, 59, "59:59"}, {1, 5, "01:05"}};
  for (auto& c : cases) EXPECT_EQ(GameManager::GetTimeFormat(c.m, c.s), c.text);
  // The clock rounds the seconds left up: 125.2 s show as 02:06.
  MatchSim m(1);
  ASSERT_TRUE(m.Enter(0));
  engine::AppScope scope(m.sim.app(0));
  GameManager* gm = m.Controller(0);
  gm->CurrentTime = 125.2f;
  // Called directly with no tick in between, so the time set above is what gets shown: 125.2
  // rounds up to 126, which is 2 x 60 + 6.
  gm->TimeLogic();
  EXPECT_EQ(GameUI::Instance->Get()->timer->text, "02:06");
}

}  // namespace
}  // namespace hf::testing
