// Matches played by bots from the command line's default: every phone a bot. The same
// seed plays the same match; ten bots play infection rounds to an end the mode's rules
// allow, with infections by hits, zombies shot dead, nobody standing stuck, and the
// change of map after the last round.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ExampleRuns.h"
#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerHealth.h"
#include "net/sim/SimHarness.h"
#include "sim/LiveView.h"
#include "sim/Simulator.h"
#include "support/TempDir.h"
#include "support/TestCourse.h"

namespace hf::sim {
namespace {

namespace fs = std::filesystem;

std::string PlayedLog(const SimConfig& config) {
  std::ostringstream log, notes;
  Simulator sim(config, notes, &log);
  sim.Run();
  EXPECT_EQ(notes.str(), "");
  return log.str();
}

TEST(BotMatchTest, TheSameSeedPlaysTheSameMatch) {
  SimConfig c = QuietConfig(4, 30, 5);
  std::string first = PlayedLog(c);
  std::string second = PlayedLog(c);
  EXPECT_FALSE(Lines(first, "shot").empty()) << "the bots never fired";
  EXPECT_TRUE(first == second) << "two runs of one seed wrote different event logs";
}

// Which phones took a gun from the loadout menu: a bot does so as soon as it is in the
// match, an idle phone never.
std::set<std::string> Armed(const std::string& log) {
  std::set<std::string> out;
  for (const Json& e : Lines(log, "hud")) {
    if (e["widget"] == "bullets" && !e["text"].get<std::string>().empty()) out.insert(e["app"]);
  }
  return out;
}

struct WhoPlaysCase {
  const char* what;
  int bots;            // --bots; -1 when not given
  const char* script;  // a script's text, or null for the default flow
  std::set<std::string> armed;
};

class WhoPlays : public ::testing::TestWithParam<WhoPlaysCase> {};

TEST_P(WhoPlays, BotsPlayThePhonesTheyAreGiven) {
  const WhoPlaysCase& w = GetParam();
  testing_support::TempDir dir("bot-script");
  SimConfig c = QuietConfig(3, 14, 2);
  c.bots = w.bots;
  if (w.script) {
    c.scriptFile = dir.path() / "run.json";
    std::ofstream(c.scriptFile) << w.script;
  }
  EXPECT_EQ(Armed(PlayedLog(c)), w.armed) << w.what;
}

constexpr const char* kTwoJoin = R"({"bots": ["Player3"], "steps": [
  {"at": 3.5, "client": "Player1", "action": "create", "name": "Yard", "mode": "Infection"},
  {"at": 4, "client": "Player2", "action": "join", "name": "Yard"},
  {"at": 4, "client": "Player3", "action": "join", "name": "Yard"}]})";

INSTANTIATE_TEST_SUITE_P(
    BotMatchTest, WhoPlays,
    ::testing::Values(
        WhoPlaysCase{"every phone by default", -1, nullptr, {"Player1", "Player2", "Player3"}},
        WhoPlaysCase{"none with --bots 0", 0, nullptr, {}},
        WhoPlaysCase{"the first with --bots 1", 1, nullptr, {"Player1"}},
        WhoPlaysCase{"those a script names", -1, kTwoJoin, {"Player3"}},
        WhoPlaysCase{"a script's and the first", 1, kTwoJoin, {"Player1", "Player3"}}),
    [](const ::testing::TestParamInfo<WhoPlaysCase>& info) {
      std::string name = info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Six bots in the mode with grenades: once there are zombies, humans throw grenades at
// them, and the blasts catch zombies.
TEST(BotMatchTest, BotsThrowGrenadesAtZombiesWhereTheModeHandsThemOut) {
  SimConfig c = QuietConfig(6, 50, 1);
  c.mode = "Outbreak";
  std::string log = PlayedLog(c);
  std::set<std::string> throwers;
  for (const Json& e : Lines(log, "rpc_send")) {
    if (e["method"] == "ThrowGrenadeRpc") throwers.insert(e["app"]);
  }
  EXPECT_FALSE(throwers.empty()) << "no bot threw a grenade";
  int caught = 0;
  for (const Json& e : Lines(log, "explosion")) caught += e["victims"].empty() ? 0 : 1;
  EXPECT_GT(caught, 0) << "no grenade caught a zombie";
}

// Where everyone is human and humans may hurt humans, the bots fight one another: hits
// land and players die by other players' hands.
TEST(BotMatchTest, BotsFightEachOtherWhereEveryoneIsHuman) {
  SimConfig c = QuietConfig(4, 30, 1);
  c.mode = "Survival";
  std::string log = PlayedLog(c);
  std::set<std::string> nicks;
  for (const Json& e : Lines(log, "scene")) nicks.insert(e["app"]);
  int hits = 0, kills = 0;
  for (const Json& e : Lines(log, "rpc_send")) {
    if (e["method"] == "TakeDamage" && e["args"].size() == 5 && nicks.count(e["args"][4])) ++hits;
    if (e["method"] == "OnPlayerDeathSendNetwork") {
      const std::string killer = e["args"][0];
      if (killer != e["nick"] && nicks.count(killer)) ++kills;
    }
  }
  EXPECT_GT(hits, 0) << "no bot hit another";
  EXPECT_GT(kills, 0) << "no bot killed another";
}

// A copy of the game's data, to be changed by a test.
class GameDataCopy {
 public:
  GameDataCopy() {
    fs::copy(testing_support::TestCourse::Assets(), dir_.path(), fs::copy_options::recursive);
  }
  const fs::path& path() const { return dir_.path(); }
  Json Read(const std::string& file) const {
    return Json::parse(std::ifstream(dir_.path() / file));
  }
  void Write(const std::string& file, const Json& doc) const {
    std::ofstream(dir_.path() / file) << doc.dump(1);
  }

 private:
  testing_support::TempDir dir_{"bot-assets"};
};

TEST(BotMatchTest, AMapWithoutGroundIsToldOnceForEachBot) {
  GameDataCopy data;
  // Warehouse without a single collider: nobody could walk there.
  Json map = data.Read("maps/Warehouse.json");
  Json kept = Json::array();
  for (const Json& object : map["objects"]) {
    if (object.dump().find("Collider") == std::string::npos) kept.push_back(object);
  }
  map["objects"] = kept;
  data.Write("maps/Warehouse.json", map);
  SimConfig c = QuietConfig(2, 8, 4);
  c.assetsDir = data.path();
  c.map = "Warehouse";
  std::ostringstream log, notes;
  Simulator sim(c, notes, &log);
  sim.Run();
  for (const char* who : {"Player1", "Player2"}) {
    std::string told = std::string("hordefall-sim: ") + who + "'s bot: no routes on this map: ";
    EXPECT_NE(notes.str().find(told), std::string::npos) << notes.str();
  }
  EXPECT_NE(notes.str().find("'Warehouse'"), std::string::npos) << notes.str();
  int lines = 0;
  for (const Json& e : Lines(log.str(), "log")) {
    lines += e["text"].get<std::string>().rfind("Bot: no routes on this map", 0) == 0;
  }
  EXPECT_EQ(lines, 2) << "one error line for each bot";
}

// The game's data with quicker infection rounds and weaker zombies, so that a short run
// holds whole rounds, infections and kills, and the change of map.
class QuickRounds {
 public:
  QuickRounds(int roundTime, int infectionAt, int rounds) {
    Json doc = data_.Read("data/GameModes.json");
    for (Json& asset : doc["assets"]) {
      if (asset["name"] != "Infection") continue;
      Json& f = asset["fields"];
      f["roundTime"] = roundTime;
      f["timeToStartInfection"] = infectionAt;
      f["rounds"] = rounds;
      f["zombieHp"] = 300;
      f["firstZombieHp"] = 500;
    }
    data_.Write("data/GameModes.json", doc);
  }
  const fs::path& path() const { return data_.path(); }

 private:
  GameDataCopy data_;
};

struct Stand {
  engine::Vector3 at{0};
  double since = 0;
  bool alive = false;
};

TEST(BotMatchTest, TenBotsPlayInfectionRoundsToTheirEndAndChangeTheMap) {
  constexpr int kRoundTime = 35;
  QuickRounds data(kRoundTime, 6, 2);
  SimConfig c = QuietConfig(10, 2 * (kRoundTime + 5) + 12, 11);
  c.assetsDir = data.path();
  c.mode = "Infection";
  c.map = "Warehouse";
  std::ostringstream log, notes, screen;
  Simulator sim(c, notes, &log);
  LiveView view(sim.harness(), sim.events(), screen);
  std::string picture;  // the live view once the first round is over
  bool roundOver = false;
  int listener = sim.events().AddListener(
      [&](const Json& e) { roundOver |= e["type"] == "rpc_send" && e["method"] == "RoundIsOver"; });

  // Where every living player has stood since when, sampled four times a second.
  std::map<int, Stand> stands;
  std::vector<std::string> stuck;
  double nextLook = 0;
  while (sim.harness().now() < c.durationSeconds) {
    sim.Step();
    double now = sim.harness().now();
    if (picture.empty() && roundOver) picture = view.Render();
    if (now < nextLook) continue;
    nextLook = now + 0.25;
    for (int i = 0; i < sim.harness().size(); ++i) {
      engine::App& app = sim.harness().app(i);
      engine::AppScope scope(app);
      GameManager* match = GameManager::Instance->Get();
      PlayerManager* self = match ? match->localPlayerManager.Get() : nullptr;
      Stand& s = stands[i];
      bool alive =
          self && self->playerHealth && !self->playerHealth->death && !*GameManager::isFinish;
      engine::Vector3 at = self ? self->transform().position() : engine::Vector3(0);
      float moved =
          std::sqrt((at.x - s.at.x) * (at.x - s.at.x) + (at.y - s.at.y) * (at.y - s.at.y) +
                    (at.z - s.at.z) * (at.z - s.at.z));
      if (!alive || !s.alive || moved > 0.5f) {
        s = Stand{at, now, alive};
      } else if (now - s.since > 5) {
        stuck.push_back(app.label() + " stood at (" + std::to_string(at.x) + ", " +
                        std::to_string(at.y) + ", " + std::to_string(at.z) + ") from " +
                        std::to_string(s.since) + " s to " + std::to_string(now) + " s");
        s = Stand{at, now, alive};
      }
    }
  }
  sim.events().RemoveListener(listener);
  EXPECT_EQ(notes.str(), "");
  // The live view of the match: its clock, both sides, the kill feed and the chat.
  EXPECT_NE(picture.find("Humans ("), std::string::npos) << picture;
  EXPECT_NE(picture.find("Zombies ("), std::string::npos) << picture;
  EXPECT_EQ(picture.find("clock --:--"), std::string::npos) << picture;
  std::string feed = picture.substr(picture.find("Kill feed"));
  EXPECT_NE(feed.find("  >  "), std::string::npos) << picture;
  EXPECT_NE(feed.find("Chat\n  "), std::string::npos) << picture;
  EXPECT_TRUE(stuck.empty()) << ::testing::PrintToString(stuck);

  // Replay the log: sides from the players' own "PlayerType", round starts from the
  // room's "StartTime", and why the master ended each round.
  std::map<std::string, int> side;  // nickname -> 1 human, 2 zombie
  double roundStart = 0;
  // A zombie master's own death ends the round before its death is relayed, in the same
  // step: round ends are judged once the whole log is read.
  struct RoundEnd {
    double t, start;
    int humans;
  };
  std::vector<RoundEnd> roundEnds;
  std::vector<double> zombieDeaths;
  int infectionsByHits = 0, zombiesKilled = 0;
  std::vector<std::string> endings;
  std::vector<std::string> scenes;
  std::istringstream in(log.str());
  for (std::string line; std::getline(in, line);) {
    Json e = Json::parse(line);
    const std::string type = e["type"];
    double t = e["t"];
    if (type == "scene" && e["app"] == "Player1") scenes.push_back(e["name"]);
    if (type == "prop" && e["scope"] == "player" && e["key"] == "PlayerType") {
      side[e["player"]] = e["value"];
    }
    if (type == "prop" && e["scope"] == "room" && e["key"] == "StartTime") roundStart = t;
    if (type != "rpc_send") continue;
    const std::string method = e["method"];
    const std::string nick = e.value("nick", "");
    if (method == "Infection") {
      const std::string by = e["args"][0];
      if (side.count(by) && side[by] == 2) ++infectionsByHits;
    } else if (method == "OnPlayerDeathSendNetwork" && side[nick] == 2) {
      const std::string killer = e["args"][0];
      if (side.count(killer) && side[killer] == 1) ++zombiesKilled;
      zombieDeaths.push_back(t);
    } else if (method == "RoundIsOver") {
      int humans = 0;
      for (const auto& [who, s] : side) humans += s == 1;
      roundEnds.push_back({t, roundStart, humans});
    }
  }
  for (const RoundEnd& end : roundEnds) {
    bool zombieFell = false;
    for (double d : zombieDeaths) zombieFell |= d > end.t - 1 && d < end.t + 0.05;
    if (end.humans == 0) {
      endings.push_back("all infected");
    } else if (zombieFell) {
      endings.push_back("the zombie fell");
    } else if (end.t - end.start >= kRoundTime - 0.5) {
      endings.push_back("time");
    } else {
      ADD_FAILURE() << "the round ended at " << end.t << " s, " << end.t - end.start
                    << " s in, with " << end.humans << " humans and no rule for it";
    }
  }
  EXPECT_GE(endings.size(), 2u) << "the bots did not play two rounds to their end";
  EXPECT_GT(infectionsByHits, 0) << "no zombie infected a human by its hands";
  EXPECT_GT(zombiesKilled, 0) << "no human killed a zombie";
  ASSERT_FALSE(scenes.empty());
  // Quick rounds may go through both maps and come back to the first.
  EXPECT_NE(std::find_if(scenes.begin(), scenes.end(),
                         [](const std::string& s) { return s != "Warehouse"; }),
            scenes.end())
      << "the map did not change after the last round";
  std::cout << "[ endings  ] " << ::testing::PrintToString(endings) << ", " << infectionsByHits
            << " infections by hits, " << zombiesKilled << " zombies killed\n";
}

}  // namespace
}  // namespace hf::sim
