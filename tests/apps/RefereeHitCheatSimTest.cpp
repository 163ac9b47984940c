// Each hit cheat played by one phone among nine honest bots: the referee refuses its
// forged calls within a second, has the server remove the cheater within ten, and no
// honest player's call is refused or its player removed on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <string>

#include "ExampleRuns.h"
#include "bots/cheat/Cheat.h"
#include "engine/core/App.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerHealth.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

struct HitCheatCase {
  bots::Cheat cheat;
  bool zombie;      // played from the zombie side (else from a human's hands)
  const char* why;  // what the referee says of it
  // Forged calls that may pass before the first refusal because an honest phone could
  // have sent them too: a fast gun's first shots fit within the burst a lost packet makes.
  int mayPass;
};

class HitCheatTest : public ::testing::TestWithParam<HitCheatCase> {};

PlayerManager* Own(net::SimHarness& h, int phone) {
  engine::AppScope scope(h.app(phone));
  GameManager* match = GameManager::Instance->Get();
  return match ? match->localPlayerManager.Get() : nullptr;
}

TEST_P(HitCheatTest, IsRefusedAndTheCheaterRemoved) {
  const HitCheatCase& k = GetParam();
  std::ostringstream notes, log;
  SimConfig config = QuietConfig(10, 600, 5);
  config.threads = 4;
  Simulator sim(config, notes, &log);
  net::SimHarness& h = sim.harness();
  // The first infection splits the room into sides.
  int cheater = -1;
  while (h.now() < 90 && cheater < 0) {
    sim.Step();
    bool anyZombie = false;
    for (int i = 0; i < h.size(); ++i) anyZombie |= Own(h, i) && Own(h, i)->IsZombie();
    if (!anyZombie) continue;
    for (int i = 0; i < h.size() && cheater < 0; ++i) {
      PlayerManager* p = Own(h, i);
      if (p && (k.zombie ? p->IsZombie() : p->IsHuman()) && !p->playerHealth->death) cheater = i;
    }
  }
  ASSERT_GE(cheater, 0) << "no player on the cheat's side";
  const std::string nick = h.client(cheater).NickName();
  std::unique_ptr<bots::Cheater> cheat = bots::MakeCheater(k.cheat, {h.app(cheater), h.client(cheater), 7});

  // The cheater's own calls, told apart from its bot's by when they are sent.
  bool cheating = false;
  int sent = 0;
  double firstSent = -1;
  std::vector<double> sentAt;
  net::NetworkTrace& trace = h.client(cheater).trace();
  auto recorded = trace.rpcSent;
  trace.rpcSent = [&](const net::NetworkView& v, const std::string& m, net::RpcTarget t, const net::Player* p,
                      const engine::ValueArray& a) {
    if (recorded) recorded(v, m, t, p, a);
    if (!cheating) return;
    ++sent;
    sentAt.push_back(h.now());
    if (firstSent < 0) firstSent = h.now();
  };
  double removedAt = -1;
  const double start = h.now();
  while (h.now() < start + 60 && removedAt < 0) {
    sim.Step();
    {
      engine::AppScope scope(h.app(cheater));
      cheating = true;
      cheat->Update();
      cheating = false;
    }
    if (!h.client(cheater).InRoom()) removedAt = h.now();
  }
  trace.rpcSent = recorded;
  ASSERT_GT(sent, 0) << "the cheat found nothing to do";
  ASSERT_GE(removedAt, 0) << "the cheater played on, " << sent << " forged calls sent";
  EXPECT_LT(removedAt - firstSent, 10.0);

  // Refused, in the cheater's name only; every forged call but the few an honest phone
  // could send was among them.
  double firstRefused = -1, lastRefused = -1;
  int refused = 0;
  for (const Json& e : Lines(log.str(), "log", "referee")) {
    const std::string text = e["text"];
    if (text.rfind("Referee: refused", 0) != 0) continue;
    EXPECT_NE(text.find("from " + nick + ":"), std::string::npos) << "an honest call refused: " << text;
    if (text.find("from " + nick + ":") == std::string::npos) continue;
    ++refused;
    lastRefused = e["t"];
    if (firstRefused < 0) {
      firstRefused = e["t"];
      EXPECT_NE(text.find(k.why), std::string::npos) << text;
    }
  }
  ASSERT_GE(firstRefused, 0);
  EXPECT_LT(firstRefused - firstSent, 1.0);
  // Every forged call the referee judged before the removal was refused (those sent
  // after its last refusal found the cheater gone).
  const auto judged = std::count_if(sentAt.begin(), sentAt.end(), [&](double t) { return t <= lastRefused; });
  EXPECT_GE(refused + k.mayPass, judged) << refused << " of " << judged << " refused";
  std::cout << bots::CheatName(k.cheat) << ": " << refused << " of " << sent << " forged calls refused, removed "
            << removedAt - firstSent << " s after the first\n";
  for (int i = 0; i < h.size(); ++i) {
    if (i != cheater) {
      EXPECT_TRUE(h.client(i).InRoom()) << "honest phone " << i << " removed";
    }
  }
  for (const Json& e : Lines(log.str(), "log", "referee")) {
    const std::string text = e["text"];
    if (text.rfind("Referee: worst passed", 0) == 0) std::cout << text << "\n";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cheats, HitCheatTest,
    ::testing::Values(HitCheatCase{bots::Cheat::Damage, false, "over the most", 0},
                      HitCheatCase{bots::Cheat::FireRate, false, "fires faster than its", 15},
                      HitCheatCase{bots::Cheat::ThroughWalls, false, "fixed scenery stands between", 0},
                      HitCheatCase{bots::Cheat::FarInfection, true, "out of reach", 0}),
    [](const ::testing::TestParamInfo<HitCheatCase>& i) {
      std::string name(bots::CheatName(i.param.cheat));
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

}  // namespace
}  // namespace hf::sim
