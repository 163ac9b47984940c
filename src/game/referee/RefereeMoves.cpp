#include "game/referee/RefereeMoves.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/RoomProperties.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeData.h"
#include "game/movement/FPSController.h"
#include "game/movement/PlatformMover.h"
#include "game/movement/UseLadder.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/HitLimits.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/PlayerKnockback.h"
#include "game/referee/RefereeReads.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"

namespace hf {
namespace {

constexpr float kSqrt2 = 1.41421356f;
// Heights this recent bound how fast a fall may have become.
constexpr double kFallMemoryS = 3;
// Further than this in one write is a jump, when it lands on a spawn point.
constexpr float kSpawnJumpM = 1.0f;
// A push lasts no longer than this after the hit that gave it (its length shrinks by a
// tenth a frame: a hit's 20 / 3 in under 70 frames).
constexpr double kPushLastsS = 3;

}  // namespace

RefereeMoves::RefereeMoves(engine::App& app, net::RoomClient& client, Violation violation, MoveSlack slack)
    : app_(app), client_(client), violation_(std::move(violation)), slack_(slack),
      self_(std::make_shared<RefereeMoves*>(this)) {}

RefereeMoves::~RefereeMoves() { *self_ = nullptr; }

MoveLimits RefereeMoves::LimitsOf(PlayerManager& player) {
  if (platformScene_ != app_.scene().name()) {
    platformScene_ = app_.scene().name();
    platformSpeed_ = 0;
    for (const PlatformMover* m : app_.FindObjectsOfType<PlatformMover>()) {
      platformSpeed_ = std::max(platformSpeed_, std::abs(m->speed));
    }
  }
  MoveLimits out;
  const FPSController defaults;
  const FPSController* fps = player.fpsController.Get();
  if (!fps) fps = &defaults;
  out.walk = static_cast<float>(std::max(fps->walkSpeed, fps->airSpeed)) * kSqrt2;
  const float climb = player.useLadder ? player.useLadder->climbSpeed : 0.0f;
  // Leaving a ladder at the top throws the player forward at 5; a swimming stroke goes 6.
  out.others = std::max({fps->slideSpeed, climb * kSqrt2, 6.0f});
  out.horizontal = std::max(out.walk * MatchSpeedFactorLimit(PlayerType::Zombie), out.others) + platformSpeed_;
  out.up = std::max({fps->jumpSpeed, climb, 6.0f}) + platformSpeed_;
  out.gravity = std::max(fps->baseGravity, fps->gravity);
  return out;
}

RefereeMoves::Track* RefereeMoves::TrackOf(net::NetworkView& view, PlayerManager& player) {
  Track& t = tracks_[view.viewId];
  if (t.object.Get() == &view.gameObject()) return &t;
  const std::optional<PlayerStreamSlots> slots = FindPlayerStreamSlots(view);
  if (!slots || !slots->position) {
    tracks_.erase(view.viewId);
    return nullptr;
  }
  // A new copy (a new player, or the same view id in a new map): judged from its first pose.
  t = Track{};
  t.object = &view.gameObject();
  t.slots = *slots;
  t.limits = LimitsOf(player);
  if (PlayerEvents* events = player.playerEvents.Get()) {
    std::weak_ptr<RefereeMoves*> self = self_;
    const std::int32_t id = view.viewId;
    events->OnPlayerRespawn += [self, id](PlayerType, std::string) {
      auto alive = self.lock();
      if (!alive || !*alive) return;
      RefereeMoves& moves = **alive;
      auto it = moves.tracks_.find(id);
      if (it != moves.tracks_.end()) it->second.respawnT = moves.client_.Time();
    };
  }
  return &t;
}

float RefereeMoves::HighestRecent(const Track& t) const {
  float top = t.good.y;
  for (const auto& [when, y] : t.heights) top = std::max(top, y);
  return top;
}

void RefereeMoves::SetSide(Track& t, const PlayerManager& player) {
  // A side's weapons set how fast it walks; the spectator (between lives) the faster one.
  const PlayerType side = player.IsHuman() ? PlayerType::Human : PlayerType::Zombie;
  t.limits.horizontal = std::max(t.limits.walk * MatchSpeedFactorLimit(side), t.limits.others) + platformSpeed_;
}

void RefereeMoves::Refill(Track& t, double now, float y) {
  const double dt = std::max(0.0, now - t.refillT);
  t.refillT = std::max(t.refillT, now);
  const MoveLimits& l = t.limits;
  auto fill = [&](float& left, float rate) {
    const float depth = rate * static_cast<float>(slack_.budgetS) + slack_.budgetM;
    left = std::min(depth, left + rate * static_cast<float>(dt));
    return depth;
  };
  fill(t.horizontal, l.horizontal);
  fill(t.up, l.up);
  // However fast a fall, it cannot beat free fall from the highest point of late.
  const float drop = std::max(0.0f, HighestRecent(t) - y);
  t.downDepth = fill(t.down, std::max(l.horizontal, std::sqrt(l.up * l.up + 2 * l.gravity * drop)));
  if (now > t.pushT + kPushLastsS) t.push = 0;
}

RefereeMoves::Step RefereeMoves::Try(const Track& t, const engine::Vector3& from, const engine::Vector3& to) const {
  Step s{true, t.horizontal, t.up, t.down, t.push, 0, ""};
  const engine::Vector3 d = to - from;
  const float across = std::sqrt(d.x * d.x + d.z * d.z);
  auto take = [&](float need, float& left, const char* what) {
    if (need <= left) {
      left -= need;
      return;
    }
    // What a push the referee let through carries it further.
    if (need - left <= s.push) {
      s.push -= need - left;
      s.pushUsed += need - left;
      left = 0;
      return;
    }
    s.fits = false;
    if (s.why.empty()) s.why = fmt::format("moved {:.1f} m {} with {:.1f} m to spare", need, what, left + s.push);
  };
  take(across, s.horizontal, "across");
  take(std::max(0.0f, d.y), s.up, "up");
  take(std::max(0.0f, -d.y), s.down, "down");
  return s;
}

bool RefereeMoves::NearSpawnPoint(const engine::Vector3& at) const {
  GameManager* match = GameManager::Instance->Get();
  if (!match) return false;
  for (const auto& point : match->spawnPoints) {
    const engine::GameObject* o = point.Get();
    if (!o) continue;
    const engine::Vector3 d = at - o->transform().position();
    if (std::sqrt(d.x * d.x + d.z * d.z) <= slack_.spawnRadiusM && std::abs(d.y) <= slack_.spawnRadiusM) return true;
  }
  return false;
}

bool RefereeMoves::SpawnAllowed(const Track& t, const PlayerManager& player, double now) const {
  return IsDead(player) || std::abs(now - t.respawnT) <= slack_.respawnWindowS;
}

void RefereeMoves::Accept(Track& t, PlayerManager& player, const engine::Vector3& at, double now,
                          const Step* step) {
  if (step) {
    const float depthH = t.limits.horizontal * static_cast<float>(slack_.budgetS) + slack_.budgetM;
    const float depthU = t.limits.up * static_cast<float>(slack_.budgetS) + slack_.budgetM;
    figures_.horizontalM = std::max(figures_.horizontalM, depthH - step->horizontal);
    figures_.upM = std::max(figures_.upM, depthU - step->up);
    figures_.downM = std::max(figures_.downM, t.downDepth - step->down);
    figures_.horizontalBudgetM = depthH;
    if (step->pushUsed > 0) figures_.pushShare = std::max(figures_.pushShare, step->pushUsed / t.push);
    figures_.upBudgetM = depthU;
    t.horizontal = step->horizontal;
    t.up = step->up;
    t.down = step->down;
    t.push = step->push;
    ++figures_.writes;
  } else {
    // A first pose or a spawn: a fresh start with the whole budget.
    t.horizontal = t.up = t.down = 1e9f;
    t.heights.clear();
    t.placed = true;
    Refill(t, now, at.y);
  }
  t.good = at;
  t.heights.emplace_back(now, at.y);
  while (!t.heights.empty() && t.heights.front().first < now - kFallMemoryS) t.heights.pop_front();
  t.spawn.reset();
  if (t.held) {
    t.held = false;
    if (net::Player* owner = player.photonView() ? player.photonView()->Owner() : nullptr) {
      client_.HoldStream(*owner, false);
    }
  }
}

bool RefereeMoves::Refuse(Track& t, PlayerManager& player, const std::string& why, double now) {
  ++figures_.refusals;
  t.why = why;
  if (t.held) return false;
  net::Player* owner = player.photonView() ? player.photonView()->Owner() : nullptr;
  if (!owner) return false;
  t.held = true;
  t.nextCountT = now + slack_.countEveryS;
  app_.log().Warning("Referee: refused a move of " + owner->nickName + ": " + why);
  client_.HoldStream(*owner, true);
  violation_(*owner, "move", why);
  return false;
}

bool RefereeMoves::Screen(net::NetworkView& view, const engine::ValueArray& values, const net::MessageInfo& info) {
  PlayerManager* player = view.gameObject().GetComponent<PlayerManager>();
  if (!player) return true;
  Track* track = TrackOf(view, *player);
  if (!track) return true;
  Track& t = *track;
  const engine::Vector3* at = *t.slots.position < values.size() ? values[*t.slots.position].get<engine::Vector3>() : nullptr;
  // The components turn down a write of the wrong shape themselves.
  if (!at || !std::isfinite(at->x) || !std::isfinite(at->y) || !std::isfinite(at->z)) return true;
  const double now = info.timestamp;
  if (!t.placed) {
    Accept(t, *player, *at, now, nullptr);
    return true;
  }
  SetSide(t, *player);
  Refill(t, now, at->y);
  // A respawn starts afresh even when its spawn point is near enough to have walked to;
  // each respawn the room was told of passes one jump.
  if (glm::distance(t.good, *at) > kSpawnJumpM && NearSpawnPoint(*at) && SpawnAllowed(t, *player, now)) {
    t.respawnT = -1e9;
    ++figures_.spawns;
    Accept(t, *player, *at, now, nullptr);
    return true;
  }
  const Step step = Try(t, t.good, *at);
  if (step.fits) {
    Accept(t, *player, *at, now, &step);
    return true;
  }
  if (std::abs(now - t.placedT) <= slack_.respawnWindowS) {
    t.placedT = -1e9;
    ++figures_.spawns;
    Accept(t, *player, *at, now, nullptr);
    return true;
  }
  if (NearSpawnPoint(*at) || (t.spawn && Try(t, *t.spawn, *at).fits)) {
    // The respawn may be told after the pose: it waits for it, unread, for a while.
    if (!t.spawn) t.spawnSince = now;
    t.spawn = *at;
    return false;
  }
  return Refuse(t, *player, step.why, now);
}

void RefereeMoves::AllowPlacing(const std::string& nickname) {
  engine::AppScope scope(app_);
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  PlayerManager* player = registry ? registry->GetPlayer(nickname) : nullptr;
  const net::NetworkView* view = player ? player->photonView() : nullptr;
  auto it = view ? tracks_.find(view->viewId) : tracks_.end();
  if (it != tracks_.end()) it->second.placedT = client_.Time();
}

void RefereeMoves::HitPassed(const PlayerManager& victim, float impact) {
  GameManager* match = GameManager::Instance->Get();
  if (!match || !match->gameMode || !match->gameMode->knockback || !std::isfinite(impact)) return;
  // A dead body is not pushed, and its next life starts at rest.
  if (IsDead(victim)) return;
  const net::NetworkView* view = victim.photonView();
  auto it = view ? tracks_.find(view->viewId) : tracks_.end();
  if (it == tracks_.end()) return;
  const PlayerKnockback defaults;
  const PlayerKnockback* k = victim.playerKnockback.Get();
  if (!k) k = &defaults;
  // A push of length L moves its player L/100 a frame and shrinks by `speed` a frame.
  const float length = std::abs(impact) / std::max(k->mass, 1e-3f);
  const float shrink = std::max(k->speed, 1e-3f);
  it->second.push += length * length / (200.0f * shrink) + length / 100.0f;
  it->second.pushT = client_.Time();
}

void RefereeMoves::Update() {
  const double now = client_.Time();
  // A new round deals every player a spawn point.
  if (const int round = RoomProperties::GetRound(); round != round_) {
    round_ = round;
    for (auto& [id, t] : tracks_) t.respawnT = now;
  }
  for (auto it = tracks_.begin(); it != tracks_.end();) {
    Track& t = it->second;
    engine::GameObject* object = t.object.Get();
    PlayerManager* player = object ? object->GetComponent<PlayerManager>() : nullptr;
    if (!player) {
      it = tracks_.erase(it);
      continue;
    }
    if (IsDead(*player)) t.push = 0;
    if (t.spawn) {
      if (SpawnAllowed(t, *player, now)) {
        ++figures_.spawns;
        Accept(t, *player, *t.spawn, now, nullptr);
      } else if (now - t.spawnSince > slack_.respawnWindowS) {
        const engine::Vector3 at = *t.spawn;
        t.spawn.reset();
        Refuse(t, *player, fmt::format("jumped {:.1f} m to a spawn point without a respawn",
                                       std::sqrt((at.x - t.good.x) * (at.x - t.good.x) +
                                                 (at.z - t.good.z) * (at.z - t.good.z))),
               now);
      }
    }
    if (t.held && now >= t.nextCountT) {
      t.nextCountT = now + slack_.countEveryS;
      if (net::Player* owner = player->photonView() ? player->photonView()->Owner() : nullptr) {
        violation_(*owner, "move", "still held: " + t.why);
      }
    }
    ++it;
  }
}

}  // namespace hf
