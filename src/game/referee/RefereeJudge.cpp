#include "game/referee/RefereeJudge.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"
#include "game/core/NetworkObjectManager.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeData.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/DestructibleObjects.h"
#include "game/weapons/HitLimits.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/WeaponData.h"
#include "game/weapons/WeaponDatabase.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"

namespace hf {
namespace {

// A zombie's hands reach this far past the weapon's own reach between the referee's
// copies of the two players: each copy trails its owner by that owner's latency and the
// stream's interpolation.
constexpr float kReachSlack = 4.0f;
// Shots reach this far past a weapon's range between the copies, for the same reason.
constexpr float kRangeSlack = 10.0f;
// Rounding of the damage as it travels.
constexpr float kDamageSlack = 1.001f;
// How long a removed player's calls may still arrive after the removal went out.
constexpr double kRemovalInFlightS = 2.0;

template <class T>
const T* Arg(const net::JudgedCall& call, std::size_t i) {
  return i < call.args.size() ? call.args[i].get<T>() : nullptr;
}

PlayerManager* PlayerOf(engine::GameObject& object) {
  return object.transform().root().gameObject().GetComponent<PlayerManager>();
}

bool Dead(const PlayerManager& p) {
  const PlayerHealth* health = p.playerHealth.Get();
  return health && health->death;
}

// The master's decisions: while a referee runs it is the master, so one of these from a
// player is always a violation. Calls a player makes on its own view (its death, its
// respawn) and chat lines are many and honest, and every receiver checks their sender
// itself, so they are not held back for the referee.
const char* const kMasterOnlyCalls[] = {"RoundIsOver", "NextRound", "PlaySoundTimerToInfection"};

bool MasterOnly(const std::string& method) {
  return std::find(std::begin(kMasterOnlyCalls), std::end(kMasterOnlyCalls), method) != std::end(kMasterOnlyCalls);
}

}  // namespace

std::vector<std::string> RefereeJudgedCalls() {
  std::vector<std::string> calls = {"TakeDamage", "Infection"};
  calls.insert(calls.end(), std::begin(kMasterOnlyCalls), std::end(kMasterOnlyCalls));
  return calls;
}

bool RefereeJudge::Judge(const net::JudgedCall& call) {
  refusal_ = {};
  const std::string why = Check(call);
  if (why.empty()) {
    if (passed) passed(call);
    return true;
  }
  ++refused_;
  app_.log().Warning("Referee: refused " + call.method + " from " +
                     (call.sender ? call.sender->nickName : "actor " + std::to_string(call.senderActor)) +
                     ": " + why);
  if (call.sender) {
    CountViolation(*call.sender, refusal_.kind.empty() ? "call" : refusal_.kind, std::move(refusal_.figures),
                   call.method + ": " + why);
  }
  return false;
}

std::string RefereeJudge::Refuse(std::string kind, RefereeFigures figures, std::string why) {
  refusal_.kind = std::move(kind);
  refusal_.figures = std::move(figures);
  return why;
}

void RefereeJudge::CountViolation(const net::Player& player, std::string kind, RefereeFigures figures,
                                  std::string why) {
  const double now = client_.Time();
  // Calls still on their way when the removal went out count no further; a removed
  // player who comes back to the room starts over, and is counted again.
  if (auto gone = removed_.find(player.nickName); gone != removed_.end()) {
    if (now - gone->second < kRemovalInFlightS) return;
    removed_.erase(gone);
  }
  RefereeViolation violation{now, player.nickName, std::move(kind), std::move(figures), std::move(why)};
  OnRefereeViolation.Get(app_).Invoke(violation);
  std::deque<double>& times = violations_[player.nickName];
  times.push_back(now);
  while (!times.empty() && times.front() < now - limits_.windowS) times.pop_front();
  if (static_cast<int>(times.size()) < limits_.violations) return;
  removed_[player.nickName] = now;
  // What the player is told has to fit a name on the wire.
  std::string reason = "Removed by the referee: " + std::to_string(times.size()) + " violations within " +
                       fmt::format("{:g}", limits_.windowS) + " s, the last (" + violation.kind +
                       ") " + violation.why;
  if (reason.size() > 200) reason.resize(200);
  app_.log().Warning("Referee: " + player.nickName + " " + reason);
  client_.RemovePlayer(player, reason);
  times.clear();
}

std::string RefereeJudge::Check(const net::JudgedCall& call) {
  // The referee is the master from the start, whatever it has loaded.
  if (MasterOnly(call.method)) return Refuse("master", {}, "only the room's master sends it");
  if (const std::string* by = Arg<std::string>(call, 0); call.method == "Infection" && by && *by == "Infection") {
    return Refuse("master", {}, "the first infection is the master's pick");
  }
  // Before its match has loaded, a referee has nothing to judge by.
  GameManager* match = GameManager::Instance->Get();
  if (!match || !match->weaponDatabase) return "";
  if (!call.view) return "no such object here";
  if (!call.sender) return "its sender has left";
  engine::GameObject& target = call.view->gameObject();
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  PlayerManager* shooter = registry ? registry->GetPlayer(call.sender->nickName) : nullptr;

  if (call.method == "TakeDamage" && target.GetComponent<DestructibleObjects>()) {
    if (!shooter) return "its sender has no player";
    if (Dead(*shooter)) return "its sender is dead";
    const float* damage = Arg<float>(call, 0);
    if (!damage || !std::isfinite(*damage) || *damage < 0) return "no damage figure";
    const float most = SceneryLimit() * kDamageSlack;
    if (*damage > most) {
      return Refuse("damage", {{"damage", *damage}, {"most", most}},
                    fmt::format("damage {:.1f} over the most a weapon deals ({:.1f})", *damage, most));
    }
    return "";
  }
  PlayerManager* victim = PlayerOf(target);
  if (!victim) return "not a player";
  // A player speaking about itself (its own infection told to everyone): its own client's
  // business, which every receiver checks itself.
  if (call.view->ownerActorNr() == call.senderActor) return "";
  if (!shooter) return "its sender has no player";
  if (call.method == "TakeDamage") return CheckPlayerDamage(call, *shooter, *victim);
  if (call.method == "Infection") return CheckInfection(call, *shooter, *victim);
  return "";
}

std::string RefereeJudge::CheckPlayerDamage(const net::JudgedCall& call, PlayerManager& shooter,
                                            PlayerManager& victim) {
  const std::string* attacker = Arg<std::string>(call, 4);
  if (!attacker || *attacker != call.sender->nickName) {
    return Refuse("sender", {}, "it names another attacker (" + (attacker ? *attacker : std::string("none")) + ")");
  }
  if (Dead(shooter)) return "its sender is dead";
  // The shooter's side is judged, the victim's is not: a hit sent just before the victim
  // turned, died or came back for a new round is one its own client shows (or ignores)
  // as it always has.
  GameManager* match = GameManager::Instance->Get();
  const GameModeData* mode = match ? match->gameMode : nullptr;
  if (shooter.IsZombie() && !(mode && mode->respawnAfterInfection)) {
    return Refuse("side", {}, "a zombie's hands infect, they do no damage");
  }
  if (!shooter.IsHuman() && !shooter.IsZombie()) return Refuse("side", {}, "its sender is on no side");
  const float* damage = Arg<float>(call, 0);
  if (!damage || !std::isfinite(*damage) || *damage < 0) return "no damage figure";
  const float most = LimitsFor(shooter.playerType).damage * kDamageSlack;
  if (*damage > most) {
    return Refuse("damage", {{"damage", *damage}, {"most", most}},
                  fmt::format("damage {:.1f} over the most one hit deals ({:.1f})", *damage, most));
  }
  const float distance = engine::math::Distance(shooter.transform().position(), victim.transform().position());
  const float range = MaxDistance(shooter.playerType) + kRangeSlack;
  if (distance > range) {
    return Refuse("range", {{"distance", distance}, {"range", range}},
                  fmt::format("from {:.1f} m, out of range ({:.1f} m)", distance, range));
  }
  return "";
}

std::string RefereeJudge::CheckInfection(const net::JudgedCall& call, PlayerManager& zombie,
                                         PlayerManager& victim) {
  const std::string* by = Arg<std::string>(call, 0);
  if (!by || *by != call.sender->nickName) {
    return Refuse("sender", {}, "it names another zombie (" + (by ? *by : std::string("none")) + ")");
  }
  if (!zombie.IsZombie()) return Refuse("side", {}, "its sender is no zombie");
  if (Dead(zombie)) return "its sender is dead";
  // A victim that has turned already ignores the hit on its own client.
  const float distance = engine::math::Distance(zombie.transform().position(), victim.transform().position());
  const float reach = MaxDistance(PlayerType::Zombie) + kReachSlack;
  if (distance > reach) {
    return Refuse("reach", {{"distance", distance}, {"reach", reach}},
                  fmt::format("from {:.1f} m, out of reach ({:.1f} m)", distance, reach));
  }
  return "";
}

const HitLimits& RefereeJudge::LimitsFor(PlayerType side) {
  auto it = hitLimits_.find(side);
  return it != hitLimits_.end() ? it->second : hitLimits_[side] = MatchHitLimits(side);
}

float RefereeJudge::SceneryLimit() {
  if (!sceneryLimit_) sceneryLimit_ = MatchSceneryDamageLimit();
  return *sceneryLimit_;
}

float RefereeJudge::MaxDistance(PlayerType side) {
  auto it = maxDistance_.find(side);
  if (it != maxDistance_.end()) return it->second;
  GameManager* match = GameManager::Instance->Get();
  const WeaponDatabase* weapons = match ? match->weaponDatabase : nullptr;
  float most = 0;
  if (weapons) {
    for (const WeaponData* w : side == PlayerType::Zombie ? weapons->zombieWeapons : weapons->humanWeapons) {
      if (w && std::isfinite(w->distance)) most = std::max(most, w->distance);
    }
  }
  return maxDistance_[side] = most;
}

}  // namespace hf
