// Remote calls from a member of the room who may not make them: the master's decisions
// from another player, events on a player's view from someone else, infections and hits
// the sender's player could not have dealt, forged chat lines and floods. Each is sent
// through the room network by a real client, as a modified phone would, and must change
// nothing on its receivers; the same calls from their rightful senders still work.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "HudFixture.h"
#include "MatchFixture.h"
#include "engine/audio/AudioSink.h"
#include "engine/core/App.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/PlayerProperties.h"
#include "game/core/RoomProperties.h"
#include "game/hud/ChatManager.h"
#include "game/hud/GameUI.h"
#include "game/hud/RadioManager.h"
#include "game/hud/ScreenEffect.h"
#include "game/match/GameManager.h"
#include "game/match/SpawnPointData.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/DestructibleObjects.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/PlayerKnockback.h"
#include "net/view/NetworkView.h"
#include "physics/BoxCollider.h"

namespace hf::testing {
namespace {

using engine::Value;
using engine::ValueArray;
using engine::Vector3;

constexpr int kMaster = 0;   // Player1, who created the room; the round's zombie
constexpr int kVictim = 1;   // Player2
constexpr int kHostile = 2;  // Player3
const char* const kNicks[] = {"Player1", "Player2", "Player3"};
constexpr float kInf = std::numeric_limits<float>::infinity();

void Tune(GameModeData& mode) {
  mode.timeToStartInfection = 1000;  // the test picks the zombie
  mode.humanDamageHuman = true;      // so that a human's hit is refused for its figures alone
  mode.knockback = true;
  mode.slowdown = true;
}

// A room of three on the real map: Player1 (the master) is the zombie, the others human.
struct Room {
  MatchSim m{3, Tune};
  bool ok = true;

  Room() {
    for (int i = 0; i < 3 && ok; ++i) ok = m.Enter(i);
    if (!ok) return;
    m.sim.RunFor(1);
    {
      engine::AppScope scope(app(kMaster));
      View(kMaster, kNicks[kMaster])
          ->Call("Infection", net::RpcTarget::All, std::string("Infection"));
    }
    // The join lines and the kill feed line of the pick have gone by then.
    m.sim.RunFor(6);
  }

  engine::App& app(int i) { return m.sim.app(i); }
  PlayerManager* Copy(int i, const std::string& nick) {
    engine::AppScope scope(app(i));
    NetworkObjectManager* registry = NetworkObjectManager::Instance();
    return registry ? registry->GetPlayer(nick) : nullptr;
  }
  net::NetworkView* View(int i, const std::string& nick) {
    PlayerManager* copy = Copy(i, nick);
    return copy ? copy->photonView() : nullptr;
  }
  net::NetworkView* SceneView(int i, const std::string& object) {
    engine::GameObject* o = app(i).Find(object);
    return o ? o->GetComponent<net::NetworkView>() : nullptr;
  }
  net::NetworkView* ControllerView(int i) {
    GameManager* gm = m.Controller(i);
    return gm ? gm->GetComponent<net::NetworkView>() : nullptr;
  }
  net::NetworkView* ChatView(int i) {
    ChatManager* chat = ChatOf(app(i));
    return chat ? chat->GetComponent<net::NetworkView>() : nullptr;
  }
  net::NetworkView* RadioView(int i) {
    engine::AppScope scope(app(i));
    RadioManager* radio = RadioManager::Instance->Get();
    return radio ? radio->GetComponent<net::NetworkView>() : nullptr;
  }
  // Client `from` sends `method` on `view` to `target`'s owner (a hit's routing).
  void ToOwner(int from, net::NetworkView* view, const std::string& method, ValueArray args) {
    engine::AppScope scope(app(from));
    ASSERT_TRUE(view && view->Owner());
    view->RPC(method, *view->Owner(), std::move(args));
  }
  void Send(int from, net::NetworkView* view, const std::string& method, net::RpcTarget target,
            ValueArray args = {}) {
    engine::AppScope scope(app(from));
    ASSERT_NE(view, nullptr) << method;
    view->RPC(method, target, std::move(args));
  }
  ValueArray Hit(float damage, Vector3 direction, float impact, const std::string& by) {
    return {Value(damage), Value(Vector3(0, 1, 0)), Value(direction), Value(impact), Value(by)};
  }

  // Everything a refused call could have touched on client i, as text.
  std::string Observed(int i) {
    engine::App& a = app(i);
    engine::AppScope scope(a);
    std::ostringstream out;
    GameManager* gm = GameManager::Instance->Get();
    out << "finish " << *GameManager::isFinish << " round " << RoomProperties::GetRound()
        << " infected " << RoomProperties::GetInfected() << " break " << gm->m_timer_rounds << "\n";
    for (net::Player* p : m.sim.client(i).PlayerList()) {
      out << p->nickName << " type " << static_cast<int>(PlayerProperties::GetPlayerType(*p))
          << " kills " << PlayerProperties::GetKills(*p) << " deaths "
          << PlayerProperties::GetDeaths(*p) << "\n";
      PlayerManager* copy = Copy(i, p->nickName);
      if (!copy) continue;
      out << "  copy " << copy->gameObject().tag() << " " << static_cast<int>(copy->playerType)
          << " dead " << copy->playerHealth->death;
      if (copy->boxCollider) out << " body " << copy->boxCollider->enabled();
      out << "\n";
    }
    PlayerHealth* own = gm->localPlayer->GetComponent<PlayerHealth>();
    PlayerKnockback* push = gm->localPlayer->GetComponent<PlayerKnockback>();
    const Vector3 at = gm->localPlayer->transform().position();
    out << "own hp " << own->hp << " push " << push->impact.x << "," << push->impact.y << ","
        << push->impact.z << " at " << std::lround(at.x * 100) << "," << std::lround(at.z * 100)
        << "\n";
    GameUI* ui = HudOf(a);
    out << "hud " << ui->hp->text << " | " << ui->damageText->text << " | "
        << ui->hp_slider->value() << " | win " << ui->human_win_panel->activeSelf()
        << ui->zombie_win_panel->activeSelf() << " | feed " << ui->kill_feed_root->children().size()
        << "\n";
    for (const std::string& line : ChatLines(a)) out << "chat " << line << "\n";
    if (ScreenEffect* fx = ScreenEffect::Instance->Get()) {
      out << "tint " << fx->activeEffects.size() << "\n";
    }
    out << "sounds " << a.audio().plays().size() << "\n";
    for (const char* name : {"BreakableCrate1", "BreakableBarrel1"}) {
      auto* d = a.Find(name)->GetComponent<DestructibleObjects>();
      out << name << " " << d->currentHp << " " << d->removed << "\n";
    }
    return out.str();
  }

  std::string Warnings(int i) {
    std::string out;
    for (const engine::LogLine& l : app(i).log().lines()) {
      if (l.level != engine::LogLevel::Log) out += l.text + "\n";
    }
    return out;
  }
};

TEST(HostileCalls, CallsFromAMemberWhoMayNotMakeThemChangeNothingOnTheirReceivers) {
  const std::string victim = kNicks[kVictim];
  const std::string zombie = kNicks[kMaster];
  const std::string me = kNicks[kHostile];
  ValueArray deal;
  for (std::uint8_t id = 0; id < 4; ++id) {
    deal.push_back(engine::ValueCodec<SpawnPointData>::To(SpawnPointData{id, 29}));
  }
  // A weapon hit on the victim, sent to its owner as shots are.
  auto hitVictim = [&](float damage, Vector3 direction, float impact, std::string by) {
    return [=](Room& r) {
      r.ToOwner(kHostile, r.View(kHostile, victim), "TakeDamage",
                r.Hit(damage, direction, impact, by));
    };
  };
  struct Case {
    const char* what;
    std::function<void(Room&)> send;
  } cases[] = {
      {"the end of the round",
       [&](Room& r) {
         r.Send(kHostile, r.ControllerView(kHostile), "RoundIsOver", net::RpcTarget::All);
       }},
      {"the next round with its deal",
       [&](Room& r) {
         r.Send(kHostile, r.ControllerView(kHostile), "NextRound", net::RpcTarget::Others, deal);
       }},
      {"the countdown to the infection",
       [&](Room& r) {
         r.Send(kHostile, r.ControllerView(kHostile), "PlaySoundTimerToInfection",
                net::RpcTarget::All);
       }},
      {"the master's pick",
       [&](Room& r) {
         r.Send(kHostile, r.View(kHostile, victim), "Infection", net::RpcTarget::All,
                {Value("Infection")});
       }},
      {"a late joiner's turn on another's view",
       [&](Room& r) {
         r.Send(kHostile, r.View(kHostile, victim), "Infection", net::RpcTarget::All,
                {Value("game")});
       }},
      {"an infecting hit from a human",
       [&](Room& r) { r.ToOwner(kHostile, r.View(kHostile, victim), "Infection", {Value(me)}); }},
      {"an infecting hit in the zombie's name",
       [&](Room& r) {
         r.ToOwner(kHostile, r.View(kHostile, victim), "Infection", {Value(zombie)});
       }},
      {"an infection in the zombie's name to everyone",
       [&](Room& r) {
         r.Send(kHostile, r.View(kHostile, victim), "Infection", net::RpcTarget::All,
                {Value(zombie)});
       }},
      {"a death on another's view",
       [&](Room& r) {
         r.Send(kHostile, r.View(kHostile, victim), "OnPlayerDeathSendNetwork",
                net::RpcTarget::Others, {Value(me)});
       }},
      {"a respawn on another's view",
       [&](Room& r) {
         r.Send(kHostile, r.View(kHostile, victim), "OnPlayerRespawnSendNetwork",
                net::RpcTarget::Others,
                {engine::ValueCodec<PlayerType>::To(PlayerType::Zombie), Value("WalkerSkin")});
       }},
      {"damage of 1e30", hitVictim(1e30f, Vector3(0, 0, 1), 0, me)},
      {"damage of 10000", hitVictim(10000, Vector3(0, 0, 1), 0, me)},
      {"an impact of 1e30", hitVictim(10, Vector3(0, 0, 1), 1e30f, me)},
      {"a pull instead of a push", hitVictim(10, Vector3(0, 0, 1), -20, me)},
      {"a direction that is no number", hitVictim(10, Vector3(std::nanf(""), 0, 1), 20, me)},
      {"endless damage", hitVictim(kInf, Vector3(0, 0, 1), 0, me)},
      {"a hit in the victim's own name", hitVictim(10, Vector3(0, 0, 1), 0, victim)},
      {"damage of 1e30 on scenery",
       [&](Room& r) {
         r.Send(kHostile, r.SceneView(kHostile, "BreakableCrate1"), "TakeDamage",
                net::RpcTarget::MasterClient, {Value(1e30f)});
       }},
      {"damage of 500 on scenery",
       [&](Room& r) {
         r.Send(kHostile, r.SceneView(kHostile, "BreakableBarrel1"), "TakeDamage",
                net::RpcTarget::MasterClient, {Value(500.0f)});
       }},
      {"the break of scenery",
       [&](Room& r) {
         r.Send(kHostile, r.SceneView(kHostile, "BreakableCrate1"), "Destroy", net::RpcTarget::All);
       }},
      {"a chat line in another's name",
       [&](Room& r) {
         r.Send(kHostile, r.ChatView(kHostile), "PostChatMassage", net::RpcTarget::Others,
                {Value("<color=red>" + zombie + ":</color> I give up")});
       }},
      {"a notice of the game",
       [&](Room& r) {
         r.Send(kHostile, r.ChatView(kHostile), "PostChatMassage", net::RpcTarget::Others,
                {Value("<color=yellow>" + victim + "</color> has disconnected")});
       }},
      {"a line in its own name that forges another after it",
       [&](Room& r) {
         r.Send(kHostile, r.ChatView(kHostile), "PostChatMassage", net::RpcTarget::Others,
                {Value("<color=red>" + me + ":</color> hi\n<color=red>" + victim +
                       ":</color> I cheat")});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Room r;  // each call on a room of its own, so that one let through shows alone
    ASSERT_TRUE(r.ok);
    const std::string before[] = {r.Observed(kMaster), r.Observed(kVictim)};
    for (int i : {kMaster, kVictim}) r.app(i).log().Clear();
    c.send(r);
    r.m.sim.RunFor(0.6);
    EXPECT_EQ(r.Observed(kMaster), before[0]);
    EXPECT_EQ(r.Observed(kVictim), before[1]);
    // The refusal was said in a warning on the client that refused it, and the call
    // reached a handler (it was not refused for want of a method).
    std::string said = r.Warnings(kMaster) + r.Warnings(kVictim);
    EXPECT_TRUE(said.find("refused") != std::string::npos ||
                said.find("ignored") != std::string::npos)
        << said;
    EXPECT_EQ(said.find("found no method"), std::string::npos) << said;
  }
}

TEST(HostileCalls, FloodsOfChatAndRadioShowOnlyAHumanRate) {
  Room r;
  ASSERT_TRUE(r.ok);
  const std::string me = kNicks[kHostile];
  const std::string line = "<color=red>" + me + ":</color> spam";
  {
    engine::AppScope scope(r.app(kHostile));
    for (int n = 0; n < 900; ++n) {
      r.ChatView(kHostile)->RPC("PostChatMassage", net::RpcTarget::Others, {Value(line)});
    }
    for (int n = 0; n < 50; ++n) {
      r.RadioView(kHostile)->RPC("PlayRadioMessage", net::RpcTarget::Others, {Value("Go go go")});
    }
  }
  r.m.sim.RunFor(0.5);
  for (int i : {kMaster, kVictim}) {
    SCOPED_TRACE(i);
    std::vector<std::string> lines = ChatLines(r.app(i));
    int spam = 0, radio = 0;
    for (const std::string& l : lines) {
      spam += l == line ? 1 : 0;
      radio += l.find("(Radio)") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(spam, kChatBurst);
    EXPECT_EQ(radio, kRadioBurst);
    // One warning a kind, not one a line.
    int warnings = 0;
    for (const engine::LogLine& l : r.app(i).log().lines()) {
      warnings += l.text.find("flood refused from actor") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(warnings, 2);
  }
  // A rate, not a ban: a line later is shown again.
  r.m.sim.RunFor(kChatInterval + 2.5);
  r.Send(kHostile, r.ChatView(kHostile), "PostChatMassage", net::RpcTarget::Others, {Value(line)});
  r.m.sim.RunFor(0.3);
  for (int i : {kMaster, kVictim}) EXPECT_EQ(ChatLines(r.app(i)), std::vector<std::string>{line});
}

TEST(HostileCalls, TheSameCallsFromTheirRightfulSendersStillWork) {
  Room r;
  ASSERT_TRUE(r.ok);
  const std::string victim = kNicks[kVictim];
  const std::string zombie = kNicks[kMaster];
  const std::string me = kNicks[kHostile];
  PlayerHealth* victimHealth = r.Copy(kVictim, victim)->playerHealth.Get();

  // The strongest hit a weapon deals: the Deagle on the head, with its push.
  r.ToOwner(kHostile, r.View(kHostile, victim), "TakeDamage", r.Hit(110, Vector3(0, 0, 1), 40, me));
  r.m.sim.RunFor(0.5);
  EXPECT_FLOAT_EQ(victimHealth->hp, 0);  // a human has 100
  EXPECT_TRUE(victimHealth->death);
  for (int i : {kMaster, kHostile}) {
    EXPECT_FALSE(r.Copy(i, victim)->boxCollider->enabled()) << "the owner's death reached " << i;
  }
  // The mode brings the victim back as a human two seconds later.
  ASSERT_TRUE(r.m.sim.RunUntil([&] { return !victimHealth->death; }, 4));
  r.m.sim.RunFor(0.5);
  for (int i : {kMaster, kHostile}) EXPECT_TRUE(r.Copy(i, victim)->boxCollider->enabled()) << i;

  // The zombie's own hit turns the victim everywhere and counts the zombie's kill.
  r.ToOwner(kMaster, r.View(kMaster, victim), "Infection", {Value(zombie)});
  r.m.sim.RunFor(0.5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(r.Copy(i, victim)->playerType, PlayerType::Zombie) << i;
  net::Player* p1 = FindByName(r.m.sim.client(kHostile).PlayerList(), zombie);
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(PlayerProperties::GetKills(*p1), 1);

  // A line typed in its own name, and the strongest shot on scenery.
  {
    engine::AppScope scope(r.app(kHostile));
    ChatOf(r.app(kHostile))->SendPlayerMessage("gg");
  }
  r.Send(kHostile, r.SceneView(kHostile, "BreakableCrate1"), "TakeDamage",
         net::RpcTarget::MasterClient, {Value(55.0f)});
  r.m.sim.RunFor(0.3);
  for (int i : {kMaster, kVictim}) {
    EXPECT_EQ(ChatLines(r.app(i)), std::vector<std::string>{"<color=red>" + me + ":</color> gg"});
  }
  EXPECT_FLOAT_EQ(
      r.app(kMaster).Find("BreakableCrate1")->GetComponent<DestructibleObjects>()->currentHp, 45);

  // The master's end of the round reaches everyone.
  r.Send(kMaster, r.ControllerView(kMaster), "RoundIsOver", net::RpcTarget::All);
  r.m.sim.RunFor(0.3);
  for (int i = 0; i < 3; ++i) {
    engine::AppScope scope(r.app(i));
    EXPECT_TRUE(*GameManager::isFinish) << i;
  }
  // No refusal on the way.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r.Warnings(i).find("refused from actor"), std::string::npos) << r.Warnings(i);
  }
}

}  // namespace
}  // namespace hf::testing
