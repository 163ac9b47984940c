// The referee judges the calls that change another player before their target gets
// them: honest bots never see a hit refused, at any latency; calls no honest phone could
// send are refused and reach nobody, and honest ones go on with their sender kept.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ExampleRuns.h"
#include "InfectedRoom.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"
#include "game/core/NetworkObjectManager.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/referee/StaticSight.h"
#include "game/weapons/PlayerHealth.h"
#include "net/client/RoomClient.h"
#include "net/sim/SimHarness.h"
#include "net/view/NetworkView.h"
#include "sim/Simulator.h"

namespace hf::sim {
namespace {

// The referee's refusals, one a line.
std::string Refusals(const std::string& events) {
  std::string out;
  for (const Json& e : Lines(events, "log", "referee")) {
    const std::string text = e["text"];
    if (text.rfind("Referee: refused", 0) == 0) out += text + "\n";
  }
  return out;
}

// The referee's last account of how much of its slack honest play used.
std::string WorstPassed(const std::string& events) {
  std::string last;
  for (const Json& e : Lines(events, "log", "referee")) {
    const std::string text = e["text"];
    if (text.rfind("Referee: worst passed", 0) == 0) last = text;
  }
  return last;
}

struct HonestCase {
  const char* mode;  // each mode's rules send other hits: zombies' hands, humans on humans, grenades
  double latencyMs;
};

class HonestLatencyTest : public ::testing::TestWithParam<HonestCase> {};

TEST_P(HonestLatencyTest, NoHitOfHonestBotsIsRefused) {
  SimConfig config = QuietConfig(10, 60, 4);
  config.mode = GetParam().mode;
  config.latencyMs = GetParam().latencyMs;
  config.jitterMs = 20;
  config.loss = 0.05;
  config.threads = 4;
  FinishedRun run(config);
  EXPECT_EQ(Refusals(run.events), "") << "the referee refused honest hits";
  std::cout << GetParam().mode << " " << GetParam().latencyMs << " ms: " << WorstPassed(run.events) << "\n";
  EXPECT_GT(run.sim.harness().server()->stats().callsJudged, 20u);
  EXPECT_EQ(run.sim.harness().server()->stats().callsTurnedDown, 0u);
  // The hits it passed reached their victims.
  int damage = 0;
  for (const Json& e : Lines(run.events, "rpc_recv")) damage += e["method"] == "TakeDamage" && e["app"] != "referee";
  EXPECT_GT(damage, 20);
}

INSTANTIATE_TEST_SUITE_P(Latency, HonestLatencyTest,
                         ::testing::Values(HonestCase{"Infection", 0}, HonestCase{"Infection", 100},
                                           HonestCase{"Infection", 250}, HonestCase{"Outbreak", 100},
                                           HonestCase{"Outbreak", 250}, HonestCase{"Survival", 100},
                                           HonestCase{"Survival", 250}),
                         [](const ::testing::TestParamInfo<HonestCase>& i) {
                           return std::string(i.param.mode) + "_" + std::to_string(static_cast<int>(i.param.latencyMs)) +
                                  "ms";
                         });

// A room of four bots until the first infection, then calls sent from phones as no honest
// client would send them.
struct Cheats : InfectedRoom {
  Cheats() : InfectedRoom(QuietConfig(4, 200, 6)) {}
  // Sends `method` from phone `from` on its copy of `victim`'s player, to the victim's owner.
  void Send(int from, int victim, const std::string& method, engine::ValueArray args) {
    engine::AppScope scope(h.app(from));
    PlayerManager* copy = NetworkObjectManager::Instance()->GetPlayer(Nick(victim));
    ASSERT_NE(copy, nullptr);
    net::NetworkView* view = copy->photonView();
    view->RPC(method, *view->Owner(), std::move(args));
  }
  // A grenade thrown from phone `from`'s own player to every client.
  void Throw(int from, const std::string& grenade, engine::Vector3 offset) {
    engine::AppScope scope(h.app(from));
    PlayerManager* me = Own(from);
    ASSERT_NE(me, nullptr);
    const engine::Vector3 at = me->playerCamera->transform().position() + offset;
    me->photonView()->RPC("ThrowGrenadeRpc", net::RpcTarget::All,
                          {engine::Value(grenade), engine::Value(at), engine::Value(engine::Vector3(0)),
                           engine::Value(Nick(from))});
  }
  // What phone `i` received of `method` so far.
  int Received(int i, const std::string& method) {
    int n = 0;
    for (const Json& e : Lines(log.str(), "rpc_recv", h.app(i).label())) n += e["method"] == method;
    return n;
  }
};

engine::ValueArray Damage(float damage, const std::string& attacker) {
  return {engine::Value(damage), engine::Value(engine::Vector3(0)), engine::Value(engine::Vector3(0, 0, 1)),
          engine::Value(1.0f), engine::Value(attacker)};
}

TEST(RefereeJudgeTest, CallsNoHonestPhoneSendsReachNobody) {
  Cheats c;
  ASSERT_GE(c.zombie, 0);
  ASSERT_GE(c.human, 0);
  const int bystander = [&] {
    for (int i = 0; i < c.h.size(); ++i) {
      if (i != c.zombie && i != c.human) return i;
    }
    return -1;
  }();
  struct Case {
    const char* name;
    std::function<void()> send;
    int victim;
    const char* method;
    const char* why;
  } cases[] = {
      {"damage in another's name", [&] { c.Send(c.human, c.zombie, "TakeDamage", Damage(10, c.Nick(bystander))); },
       c.zombie, "TakeDamage", "names another attacker"},
      {"ten times the damage", [&] { c.Send(c.human, c.zombie, "TakeDamage", Damage(1100, c.Nick(c.human))); },
       c.zombie, "TakeDamage", "over the most one hit deals"},
      {"damage from a zombie's hands", [&] { c.Send(c.zombie, c.human, "TakeDamage", Damage(10, c.Nick(c.zombie))); },
       c.human, "TakeDamage", "infect, they do no damage"},
      {"infection by a human", [&] { c.Send(c.human, bystander, "Infection", {engine::Value(c.Nick(c.human))}); },
       bystander, "Infection", "no zombie"},
      {"infection in another zombie's name", [&] { c.Send(c.zombie, c.human, "Infection", {engine::Value(c.Nick(bystander))}); },
       c.human, "Infection", "names another zombie"},
      {"a grenade from 30 m off the thrower", [&] { c.Throw(c.human, "FireGrenade", engine::Vector3(30, 0, 0)); },
       bystander, "ThrowGrenadeRpc", "off the thrower's hands"},
      {"a rifle thrown as a grenade", [&] { c.Throw(c.human, "Ak47", engine::Vector3(0)); }, bystander,
       "ThrowGrenadeRpc", "no such grenade"},
      {"a zombie's grenade", [&] { c.Throw(c.zombie, "FreezeGrenade", engine::Vector3(0)); }, bystander,
       "ThrowGrenadeRpc", "only humans throw"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int before = c.Received(k.victim, k.method);
    const std::size_t refusedBefore = c.h.server()->stats().callsTurnedDown;
    k.send();
    for (int i = 0; i < 10; ++i) c.sim.Step();  // past the sender's next send tick
    EXPECT_EQ(c.h.server()->stats().callsTurnedDown, refusedBefore + 1);
    EXPECT_EQ(c.Received(k.victim, k.method), before) << "the call reached its target";
    const std::string events = c.log.str();
    EXPECT_NE(events.find(k.why), std::string::npos);
  }
}

TEST(RefereeJudgeTest, ACheaterIsRemovedAndTheOthersPlayOn) {
  Cheats c;
  ASSERT_GE(c.zombie, 0);
  ASSERT_GE(c.human, 0);
  const int before = c.Received(c.zombie, "TakeDamage");
  const double start = c.h.now();
  // Five tenfold hits a second, as a cheating gun would send them.
  bool removed = false;
  while (c.h.now() < start + 10 && !removed) {
    if (c.h.client(c.human).InRoom()) c.Send(c.human, c.zombie, "TakeDamage", Damage(1100, c.Nick(c.human)));
    for (int i = 0; i < 10; ++i) c.sim.Step();
    removed = !c.h.client(c.human).InRoom();
  }
  ASSERT_TRUE(removed) << "the cheater is still in the room after 10 s";
  EXPECT_LT(c.h.now() - start, 3.0);
  bool told = false, logged = false;
  for (const Json& e : Lines(c.log.str(), "log", c.h.app(c.human).label())) {
    told |= e["text"].get<std::string>().find("Removed by the referee: 5 violations") != std::string::npos;
  }
  for (const Json& e : Lines(c.log.str(), "log", "server")) {
    logged |= e["text"].get<std::string>().find(" removed: Removed by the referee") != std::string::npos;
  }
  EXPECT_TRUE(told);
  EXPECT_TRUE(logged);
  EXPECT_EQ(c.Received(c.zombie, "TakeDamage"), before);  // not one of them landed
  for (int i = 0; i < c.h.size(); ++i) {
    if (i != c.human) {
      EXPECT_TRUE(c.h.client(i).InRoom()) << i;
    }
  }
}

TEST(RefereeJudgeTest, AnHonestHitGoesOnWithItsSender) {
  Cheats c;
  ASSERT_GE(c.zombie, 0);
  ASSERT_GE(c.human, 0);
  // A moment the human has the zombie in plain sight and near, as a hit needs.
  engine::Vector3 from(0);
  auto inSight = [&] {
    engine::AppScope scope(c.h.app(c.human));
    PlayerManager* me = c.Own(c.human);
    PlayerManager* copy = NetworkObjectManager::Instance()->GetPlayer(c.Nick(c.zombie));
    if (!me || !copy || !me->IsHuman() || me->playerHealth->death || !copy->IsZombie()) return false;
    from = me->transform().position();
    const engine::Vector3 eye = me->playerCamera->transform().position();
    const engine::Vector3 chest = copy->transform().position() + engine::Vector3(0, 1.2f, 0);
    return engine::math::Distance(eye, chest) < 30 && !StaticSceneryBetween(eye, chest);
  };
  const double start = c.h.now();
  while (c.h.now() < start + 60 && !inSight()) c.sim.Step();
  ASSERT_TRUE(inSight()) << "the human never saw the zombie";
  const std::size_t refused = c.h.server()->stats().callsTurnedDown;
  engine::ValueArray hit = Damage(1, c.Nick(c.human));
  hit[1] = engine::Value(from);
  c.Send(c.human, c.zombie, "TakeDamage", std::move(hit));
  for (int i = 0; i < 10; ++i) c.sim.Step();
  EXPECT_EQ(c.h.server()->stats().callsTurnedDown, refused);
  bool reached = false;
  for (const Json& e : Lines(c.log.str(), "rpc_recv", c.h.app(c.zombie).label())) {
    reached |= e["method"] == "TakeDamage" && e["args"][0] == 1.0 && e["sender"] == c.Nick(c.human);
  }
  EXPECT_TRUE(reached);
}

}  // namespace
}  // namespace hf::sim
