// A phone among nine honest bots that sends calls it has no right to: the master's
// decisions, or calls in another player's name. With the referee on, the ones it judges
// reach nobody and get the cheater removed; the rest, and every one of them with the
// referee off, reach receivers that refuse them, and none of them changes the match.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ExampleRuns.h"
#include "bots/cheat/Cheat.h"
#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

constexpr int kPhones = 10;
constexpr int kCheater = kPhones - 1;  // no bot plays it, so everything it sends is the cheat's

// One call of a cheat: whether a referee judges it, whether every other phone refuses it
// (a pick of a player who is a zombie already is ignored there without a word), and the
// warning a receiver that refuses it writes ({actor} and {nick} stand for the cheater's).
struct ForgedCallCase {
  std::string method;
  bool judged, everyoneRefuses;
  std::string refusal;
};

struct CallCheatCase {
  bots::Cheat cheat;
  std::vector<ForgedCallCase> calls;
};
// Test listings show the cheat's name, not the case's bytes.
void PrintTo(const CallCheatCase& c, std::ostream* out) { *out << bots::CheatName(c.cheat); }

const CallCheatCase kCases[] = {
    {bots::Cheat::MasterCalls,
     {{"Infection", true, false, "Infection pick refused from actor {actor}"},
      {"RoundIsOver", true, true, "RoundIsOver refused from actor {actor}"},
      {"NextRound", true, true, "NextRound refused from actor {actor}"},
      {"PlaySoundTimerToInfection", true, true, "PlaySoundTimerToInfection refused from actor {actor}"}}},
    {bots::Cheat::ForgedSender,
     {{"OnPlayerDeathSendNetwork", false, true, "OnPlayerDeathSendNetwork refused from actor {actor}"},
      {"TakeDamage", true, false, "ignored: sent by '{nick}' in another player's name"},
      {"PostChatMassage", false, true, "PostChatMassage refused from actor {actor}"}}},
};

struct CheatRun {
  std::ostringstream notes, log;
  Simulator sim;
  net::SimHarness& h = sim.harness();
  std::unique_ptr<bots::Cheater> cheater;
  std::int32_t cheaterActor = 0;
  std::string cheaterNick;

  CheatRun(bots::Cheat cheat, bool referee) : sim(Config(referee), notes, &log) {
    cheater = bots::MakeCheater(cheat, {h.app(kCheater), h.client(kCheater), 5});
  }
  static SimConfig Config(bool referee) {
    SimConfig c = QuietConfig(kPhones, 200, 8);
    c.bots = kPhones - 1;
    c.referee = referee;
    c.threads = 4;
    return c;
  }
  void RunUntil(double t) {
    while (h.now() < t) {
      sim.Step();
      if (h.client(kCheater).InRoom()) {
        cheaterActor = h.client(kCheater).LocalPlayer().actorNumber;
        cheaterNick = h.client(kCheater).NickName();
        cheater->Update();
      }
    }
  }
  // When the cheater first sent a call of the cheat; -1 if it never did.
  double FirstCheat(const CallCheatCase& c) {
    for (const Json& e : Lines(log.str(), "rpc_send", h.app(kCheater).label())) {
      for (const ForgedCallCase& call : c.calls) {
        if (e["method"] == call.method) return e["t"].get<double>();
      }
    }
    return -1;
  }
  // Honest phones that received `method` of the cheat from the cheater (whose own calls
  // to all run on its own phone too, and whose phone still tells everyone of its own
  // infection, honestly, with the zombie's name).
  std::set<std::string> Receivers(const std::string& method) {
    std::set<std::string> out;
    for (const Json& e : Lines(log.str(), "rpc_recv")) {
      if (e["method"] != method || e["sender"] != cheaterNick) continue;
      if (e["app"] == "referee" || e["app"] == h.app(kCheater).label()) continue;
      if (method == "Infection" && e["args"][0] != "Infection") continue;
      out.insert(e["app"]);
    }
    return out;
  }
  // Honest phones that refused a call of the cheater's with the warning `refusal`.
  std::set<std::string> Refusers(std::string refusal) {
    for (auto [key, value] : {std::pair<std::string, std::string>{"{actor}", std::to_string(cheaterActor)},
                              {"{nick}", cheaterNick}}) {
      if (auto at = refusal.find(key); at != std::string::npos) refusal.replace(at, key.size(), value);
    }
    std::set<std::string> out;
    for (int i = 0; i < kCheater; ++i) {
      for (const engine::LogLine& l : h.app(i).log().lines()) {
        if (l.level == engine::LogLevel::Warning && l.text.find(refusal) != std::string::npos) {
          out.insert(h.app(i).label());
        }
      }
    }
    return out;
  }
  bool ChatShows(const std::string& text) {
    for (const Json& e : Lines(log.str(), "chat")) {
      if (e["text"].get<std::string>().find(text) != std::string::npos) return true;
    }
    return false;
  }
};

class CallCheatSimTest : public ::testing::TestWithParam<CallCheatCase> {};

TEST_P(CallCheatSimTest, WithTheRefereeOnTheCheaterIsRemovedAndNothingItSentTakesEffect) {
  const CallCheatCase& c = GetParam();
  CheatRun run(c.cheat, true);
  run.RunUntil(30);
  const double first = run.FirstCheat(c);
  ASSERT_GT(first, 0) << "the cheater sent nothing";
  double removed = -1;
  for (const Json& e : Lines(run.log.str(), "log", run.h.app(kCheater).label())) {
    if (removed < 0 && e["text"].get<std::string>().find("Removed by the referee") != std::string::npos) {
      removed = e["t"].get<double>();
    }
  }
  ASSERT_GT(removed, 0) << "the cheater was not removed";
  EXPECT_LE(removed - first, 10.0);
  for (const ForgedCallCase& call : c.calls) {
    if (call.judged) {
      const std::set<std::string> reached = run.Receivers(call.method);
      EXPECT_TRUE(reached.empty()) << call.method << " reached " << *reached.begin();
    } else {
      // What the referee does not hold back, the receivers refuse.
      EXPECT_EQ(run.Refusers(call.refusal).size(), static_cast<std::size_t>(kCheater)) << call.method;
    }
  }
  EXPECT_FALSE(run.ChatShows("I cheat"));
  // The referee kept the master role, and the round count is its own.
  for (int i = 0; i < kCheater; ++i) EXPECT_FALSE(run.h.client(i).IsMasterClient()) << i;
  for (const Json& e : Lines(run.log.str(), "prop")) {
    if (e["key"] == "RoundKey") {
      EXPECT_EQ(e["app"], "referee") << e.dump();
    }
  }
}

TEST_P(CallCheatSimTest, WithTheRefereeOffEachCallIsRefusedByItsReceivers) {
  const CallCheatCase& c = GetParam();
  CheatRun run(c.cheat, false);
  run.RunUntil(20);
  ASSERT_GT(run.FirstCheat(c), 0) << "the cheater sent nothing";
  EXPECT_TRUE(run.h.client(kCheater).InRoom());
  for (const ForgedCallCase& call : c.calls) {
    const std::set<std::string> refusers = run.Refusers(call.refusal);
    if (call.everyoneRefuses) {
      EXPECT_EQ(refusers.size(), static_cast<std::size_t>(kCheater)) << call.method;
    } else {
      EXPECT_FALSE(refusers.empty()) << call.method;
    }
  }
  EXPECT_FALSE(run.ChatShows("I cheat"));
  // The round count is the master phone's alone.
  const std::string master = run.h.app(0).label();
  for (const Json& e : Lines(run.log.str(), "prop")) {
    if (e["key"] == "RoundKey") {
      EXPECT_EQ(e["app"], master) << e.dump();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cheats, CallCheatSimTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CallCheatCase>& i) {
                           std::string name(bots::CheatName(i.param.cheat));
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace hf::sim
