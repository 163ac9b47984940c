#include "game/referee/RefereeScoreboard.h"

#include <algorithm>

#include "engine/core/App.h"
#include "engine/core/Scene.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/PlayerProperties.h"
#include "game/core/PlayerType.h"
#include "game/core/RoomProperties.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerHealth.h"
#include "game/referee/RefereeReads.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"

namespace hf {
namespace {

// A death or a turn counts for the last player who hit the victim this recently.
constexpr double kCreditWindowS = 5.0;

bool DeadHere(const std::string& nickname) {
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  PlayerManager* player = registry ? registry->GetPlayer(nickname) : nullptr;
  return player && IsDead(*player);
}

}  // namespace

RefereeScoreKeeper::Tally& RefereeScoreKeeper::Of(const std::string& nickname) {
  auto [it, added] = tallies_.try_emplace(nickname);
  if (added) {
    it->second.line.nickname = nickname;
    it->second.order = static_cast<int>(tallies_.size());
  }
  return it->second;
}

RefereeScoreKeeper::Tally& RefereeScoreKeeper::Of(const net::Player& player) {
  Tally& t = Of(player.nickName);
  if (t.line.accountId.empty()) t.line.accountId = player.account;
  return t;
}

void RefereeScoreKeeper::Passed(const net::JudgedCall& call) {
  if (!call.sender || !call.view) return;
  const std::string* by = CallArg<std::string>(call, 0);
  if (call.view->ownerActorNr() == call.senderActor) {
    // A victim's own word on which zombie turned it, as its client decided among the
    // hits that reached it: credited when the referee passed that zombie's hit.
    if (call.method == "Infection" && by && *by != "game" && *by != "Infection" && !call.sender->nickName.empty()) {
      Of(*call.sender).turnedBy = *by;
    }
    return;
  }
  const net::Player* victim = call.view->Owner();
  if (!victim || victim->nickName.empty()) return;
  Tally& t = Of(*victim);
  const double now = client_.Time();
  if (call.method == "TakeDamage") {
    t.lastHitBy = call.sender->nickName;
    t.lastHitAt = now;
  } else if (call.method == "Infection") {
    t.infectingHits[by ? *by : call.sender->nickName] = now;
  }
}

std::string RefereeScoreKeeper::InfectedBy(Tally& t, double now) {
  auto recent = [&](const std::string& zombie) {
    auto it = t.infectingHits.find(zombie);
    return it != t.infectingHits.end() && now - it->second <= kCreditWindowS;
  };
  std::string zombie;
  if (!t.turnedBy.empty() && recent(t.turnedBy)) {
    zombie = t.turnedBy;
  } else {
    double last = -1e9;
    for (const auto& [name, at] : t.infectingHits) {
      if (at > last && recent(name)) last = at, zombie = name;
    }
  }
  t.turnedBy.clear();
  t.infectingHits.clear();
  return zombie;
}

void RefereeScoreKeeper::AfterFrame(double dt) {
  engine::AppScope scope(app_);
  const std::string scene = app_.scene().name();
  if (scene.empty() || app_.sceneLoadPending()) return;
  if (map_.empty()) {
    map_ = scene;
  } else if (scene != map_) {
    Raise(true);
    tallies_.clear();
    roundOver_ = false;
    seconds_ = 0;
    map_ = scene;
  }
  seconds_ += dt;
  mode_ = RoomProperties::GetGameMode();
  const double now = client_.Time();
  const std::int32_t self = client_.LocalPlayer().actorNumber;
  std::vector<net::Player*> players = client_.PlayerList();
  bool anyHuman = false;
  for (net::Player* p : players) {
    // A player whose nickname has not reached the room yet is counted from when it has.
    if (p->actorNumber == self || p->nickName.empty()) continue;
    Tally& t = Of(*p);
    const int side = static_cast<int>(PlayerProperties::GetPlayerType(*p));
    // Dead as the referee's own copy of the player shows it (its death call), not as a
    // room property, which no phone keeps up to date.
    const bool dead = DeadHere(p->nickName);
    if (side == static_cast<int>(PlayerType::Human)) t.line.humanSeconds += dt, anyHuman = true;
    if (side == static_cast<int>(PlayerType::Zombie)) t.line.zombieSeconds += dt;
    if (dead && !t.dead) {
      ++t.line.deaths;
      if (!t.lastHitBy.empty() && now - t.lastHitAt <= kCreditWindowS && t.lastHitBy != p->nickName) {
        ++Of(t.lastHitBy).line.kills;
      }
      t.lastHitBy.clear();
    }
    // Turned by a zombie, a human has died as one; turned by the game it has not.
    if (side == static_cast<int>(PlayerType::Zombie) && t.side == static_cast<int>(PlayerType::Human)) {
      if (const std::string zombie = InfectedBy(t, now); !zombie.empty() && zombie != p->nickName) {
        ++Of(zombie).line.infections;
        ++t.line.deaths;
      }
    }
    t.dead = dead;
    t.side = side;
  }
  // A round is over once the referee's own match controller says so; the humans win
  // while the room still counts one of them, as the game decides.
  const bool over = GameManager::isFinish.Get(app_);
  if (over && !roundOver_) {
    const int winner = static_cast<int>(anyHuman ? PlayerType::Human : PlayerType::Zombie);
    for (net::Player* p : players) {
      if (p->actorNumber != self && !p->nickName.empty() && Of(p->nickName).side == winner) {
        ++Of(p->nickName).line.roundsWon;
      }
    }
  }
  roundOver_ = over;
}

void RefereeScoreKeeper::Close() {
  if (!map_.empty()) Raise(false);
  map_.clear();
  tallies_.clear();
  seconds_ = 0;
}

void RefereeScoreKeeper::Raise(bool complete) {
  MatchScoreboard board;
  board.room = room_;
  board.map = map_;
  board.mode = mode_;
  board.complete = complete;
  board.seconds = seconds_;
  std::vector<const Tally*> order;
  for (const auto& [nick, t] : tallies_) order.push_back(&t);
  std::sort(order.begin(), order.end(), [](const Tally* a, const Tally* b) { return a->order < b->order; });
  for (const Tally* t : order) board.players.push_back(t->line);
  OnRefereeScoreboard.Get(app_).Invoke(board);
}

}  // namespace hf
