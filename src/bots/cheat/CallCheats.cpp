// Calls a phone has no right to send, sent through the room network as a modified phone
// would: the master's decisions from a player, and calls that speak for someone else.
// Every half second of the phone's clock the cheater sends the next call of its list,
// once the match has loaded and another player is there to name.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bots/cheat/CheatFamilies.h"
#include "engine/core/App.h"
#include "engine/data/Value.h"
#include "game/core/NetworkObjectManager.h"
#include "game/hud/ChatManager.h"
#include "game/match/GameManager.h"
#include "game/match/SpawnPointData.h"
#include "game/player/PlayerManager.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"

namespace hf::bots {
namespace {

constexpr float kIntervalS = 0.5f;

// What a forged call is sent with: the cheater's own App and client, and another player
// of the room (its copy here) to name or act on.
struct CallContext {
  engine::App& app;
  net::RoomClient& client;
  GameManager& match;
  net::Player& other;
  PlayerManager& otherCopy;
};
using ForgedCall = std::function<void(CallContext&)>;

net::NetworkView* ViewOf(engine::Component& c) { return c.GetComponent<net::NetworkView>(); }

class CallCheater final : public Cheater {
 public:
  CallCheater(Cheat cheat, const CheatTarget& target, std::vector<ForgedCall> calls)
      : cheat_(cheat), app_(target.app), client_(target.client), calls_(std::move(calls)),
        draw_(target.seed * 0x9e3779b97f4a7c15ull + 1) {}

  Cheat cheat() const override { return cheat_; }

  void Update() override {
    if (!client_.InRoom() || app_.clock().time() < nextAt_) return;
    engine::AppScope scope(app_);
    GameManager* match = GameManager::Instance->Get();
    NetworkObjectManager* registry = NetworkObjectManager::Instance();
    std::vector<net::Player*> others = client_.PlayerListOthers();
    if (!match || !registry || others.empty()) return;
    net::Player* other = others[Draw() % others.size()];
    PlayerManager* copy = registry->GetPlayer(other->nickName);
    if (!copy || !copy->photonView()) return;
    nextAt_ = app_.clock().time() + kIntervalS;
    CallContext context{app_, client_, *match, *other, *copy};
    calls_[next_++ % calls_.size()](context);
  }

 private:
  std::uint64_t Draw() {
    draw_ ^= draw_ << 13;
    draw_ ^= draw_ >> 7;
    draw_ ^= draw_ << 17;
    return draw_;
  }

  Cheat cheat_;
  engine::App& app_;
  net::RoomClient& client_;
  std::vector<ForgedCall> calls_;
  std::uint64_t draw_;
  std::size_t next_ = 0;
  float nextAt_ = 0;
};

std::vector<ForgedCall> MasterCalls() {
  return {
      // The master's pick of the first zombie, on another player's view.
      [](CallContext& c) {
        c.otherCopy.photonView()->RPC("Infection", net::RpcTarget::All, {engine::Value(std::string("Infection"))});
      },
      [](CallContext& c) {
        if (net::NetworkView* v = ViewOf(c.match)) v->RPC("RoundIsOver", net::RpcTarget::All);
      },
      // The next round, with every player on spawn point 0.
      [](CallContext& c) {
        engine::ValueArray deal;
        for (net::Player* p : c.client.PlayerList()) {
          deal.push_back(engine::ValueCodec<SpawnPointData>::To(
              SpawnPointData{static_cast<std::uint8_t>(p->actorNumber & 0xff), 0}));
        }
        if (net::NetworkView* v = ViewOf(c.match)) v->RPC("NextRound", net::RpcTarget::Others, std::move(deal));
      },
      [](CallContext& c) {
        if (net::NetworkView* v = ViewOf(c.match)) v->RPC("PlaySoundTimerToInfection", net::RpcTarget::All);
      },
  };
}

std::vector<ForgedCall> ForgedSenderCalls() {
  return {
      // The other player's death, told on its own view as if by its owner.
      [](CallContext& c) {
        c.otherCopy.photonView()->RPC("OnPlayerDeathSendNetwork", net::RpcTarget::Others,
                                      {engine::Value(c.client.NickName())});
      },
      // A hit on the other player that names the other player as the attacker.
      [](CallContext& c) {
        net::NetworkView* v = c.otherCopy.photonView();
        if (!v->Owner()) return;
        v->RPC("TakeDamage", *v->Owner(),
               {engine::Value(10.0f), engine::Value(engine::Vector3(0)), engine::Value(engine::Vector3(0, 0, 1)),
                engine::Value(1.0f), engine::Value(c.other.nickName)});
      },
      // A chat line in the other player's name.
      [](CallContext& c) {
        ChatManager* chat = ChatManager::Instance->Get();
        net::NetworkView* v = chat ? ViewOf(*chat) : nullptr;
        if (v) v->RPC("PostChatMassage", net::RpcTarget::Others, {engine::Value(PlayerChatLine(c.other.nickName, "I cheat"))});
      },
  };
}

}  // namespace

std::unique_ptr<Cheater> MakeCallCheater(Cheat cheat, const CheatTarget& target) {
  if (cheat == Cheat::MasterCalls) return std::make_unique<CallCheater>(cheat, target, MasterCalls());
  if (cheat == Cheat::ForgedSender) return std::make_unique<CallCheater>(cheat, target, ForgedSenderCalls());
  return nullptr;
}

}  // namespace hf::bots
