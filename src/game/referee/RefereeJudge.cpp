#include "game/referee/RefereeJudge.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"
#include "game/core/NetworkObjectManager.h"
#include "game/movement/FPSController.h"
#include "game/netsync/PlayerSync.h"
#include "game/player/PlayerEvents.h"
#include "game/referee/StaticSight.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "physics/Collider.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeData.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/DestructibleObjects.h"
#include "game/weapons/HitLimits.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/WeaponData.h"
#include "game/weapons/WeaponDatabase.h"
#include "game/referee/RefereeReads.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkTransformSync.h"
#include "net/view/NetworkView.h"

namespace hf {
namespace {

// Every slack below was set from the worst that honest bots used (RefereeSlackUse, printed
// by the referee's simulator tests) at 0, 100 and 250 ms with 5 % loss and 20 ms jitter,
// in each mode, with margin on top. Worst seen over 27 runs of 240 s: claim 0.83 m, reach
// 0.91 m, range 1.9 m past the weapon's, burst 0.08 s, clip 0 rounds over, throw 0.94 m.
//
// A zombie's hands reach this far past the weapon's own reach between the rewound poses
// of the two bodies (its ray starts at the camera and ends on a hit box, not at the
// victim's feet).
constexpr float kReachSlack = 2.0f;
// Shots reach this far past a weapon's range, for the same reason.
constexpr float kRangeSlack = 3.5f;
// Rounding of the damage as it travels.
constexpr float kDamageSlack = 1.001f;
// The span around each rewound moment searched for a pose that fits: the measured round
// trip, the clocks and the frames are each off by some milliseconds, and a lost pose
// leaves a copy going on along its last step.
constexpr double kTimeSlackS = 0.35;
// How far a shooter's own place in its call may lie from its rewound path.
constexpr float kClaimSlackM = 1.5f;
// How far beside the line from camera to hit box a shot may pass (the muzzle sits beside
// the camera; a ray that hit a box's edge passed beside its centre).
constexpr float kEdgeM = 0.4f;
// The fastest a player runs (a slide), for where it may have gone since its newest pose.
constexpr float kRunSpeed = 8.0f;
// A grenade leaves from the thrower's camera; this far off its rewound place is allowed.
constexpr float kThrowSlackM = 2.0f;
// A weapon counts as held this long before the referee saw it in the player's hands
// (the stream that shows a switch may come after the first shot's call).
constexpr double kHeldSlackS = 0.5;
// How long after the referee saw a player take up a weapon (a switch, a spawn) its hits
// may come from another weapon the stream has not shown yet.
constexpr double kSwitchS = 1.0;
// Shots may come this much sooner than their weapon's fire rate allows, together:
// calls held up behind a lost packet arrive in a bunch.
constexpr double kBurstS = 0.3;
// The fire rate as the referee holds it, for clocks that run a little apart.
constexpr double kRateSlack = 0.9;
// Rounds past a clip between the reloads the referee sees (a hit fired before a reload
// can arrive after the stream that showed it).
constexpr int kClipSlack = 2;
// Pellets of one shotgun shot reach the server together.
constexpr double kPelletWindowS = 0.002;
// How often the referee logs the worst it passed.
constexpr double kFiguresLogIntervalS = 10;
// The most a referee rewinds.
constexpr double kMaxRewindS = 1.0;

// How long a removed player's calls may still arrive after the removal went out.
constexpr double kRemovalInFlightS = 2.0;

PlayerManager* PlayerOf(engine::GameObject& object) {
  return object.transform().root().gameObject().GetComponent<PlayerManager>();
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
  std::vector<std::string> calls = {"TakeDamage", "Infection", "ThrowGrenadeRpc"};
  calls.insert(calls.end(), std::begin(kMasterOnlyCalls), std::end(kMasterOnlyCalls));
  return calls;
}

bool RefereeJudge::Judge(const net::JudgedCall& call) {
  refusal_ = {};
  const std::string why = Check(call);
  ++slackUse_.judged;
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
  if (const std::string* by = CallArg<std::string>(call, 0); call.method == "Infection" && by && *by == "Infection") {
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
    return CheckSceneryDamage(call, *shooter);
  }
  if (call.method == "ThrowGrenadeRpc") {
    if (!shooter) return "its sender has no player";
    if (call.view->ownerActorNr() != call.senderActor) return Refuse("sender", {}, "a throw from another player's hands");
    return CheckThrow(call, *shooter);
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

double RefereeJudge::FiredAt(const net::JudgedCall& call) const {
  return call.timestamp - std::min(call.senderRoundTrip / 2, kMaxRewindS);
}

double RefereeJudge::SeenAt(const net::JudgedCall& call) const {
  return call.timestamp - std::min(call.senderRoundTrip / 2 + streamDelay_, kMaxRewindS);
}

std::string RefereeJudge::CheckPlayerDamage(const net::JudgedCall& call, PlayerManager& shooter,
                                            PlayerManager& victim) {
  const std::string* attacker = CallArg<std::string>(call, 4);
  if (!attacker || *attacker != call.sender->nickName) {
    return Refuse("sender", {}, "it names another attacker (" + (attacker ? *attacker : std::string("none")) + ")");
  }
  if (IsDead(shooter)) return "its sender is dead";
  // The shooter's side is judged, the victim's is not: a hit sent just before the victim
  // turned, died or came back for a new round is one its own client shows (or ignores)
  // as it always has.
  GameManager* match = GameManager::Instance->Get();
  const GameModeData* mode = match ? match->gameMode : nullptr;
  if (shooter.IsZombie() && !(mode && mode->respawnAfterInfection)) {
    return Refuse("side", {}, "a zombie's hands infect, they do no damage");
  }
  if (!shooter.IsHuman() && !shooter.IsZombie()) return Refuse("side", {}, "its sender is on no side");
  const float* damage = CallArg<float>(call, 0);
  if (!damage || !std::isfinite(*damage) || *damage < 0) return "no damage figure";
  const float most = LimitsFor(shooter.playerType).damage * kDamageSlack;
  if (*damage > most) {
    return Refuse("damage", {{"damage", *damage}, {"most", most}},
                  fmt::format("damage {:.1f} over the most one hit deals ({:.1f})", *damage, most));
  }

  PlayerTrack& st = TrackOf(shooter);
  PlayerTrack& vt = TrackOf(victim);
  const double firedAt = FiredAt(call);
  // Each weapon it held about then whose damage covers the hit; the hit passes if it fits
  // one of them in range, rate and clip.
  std::array<const WeaponData*, PlayerTrack::kHeldKept> weapons{};
  std::size_t count = 0;
  std::string why;
  if (WeaponsFor(st, shooter.playerType, firedAt, *damage, true, weapons, count, why); !why.empty()) return why;
  float shortest = std::numeric_limits<float>::max(), longest = 0;
  for (std::size_t i = 0; i < count; ++i) {
    shortest = std::min(shortest, weapons[i]->distance);
    longest = std::max(longest, weapons[i]->distance);
  }
  if (count == 0) shortest = longest = MaxDistance(shooter.playerType);
  float distance = 0;
  const auto* claimed = CallArg<engine::Vector3>(call, 1);
  if (!(why = CheckSight(st, vt, victim, claimed, firedAt, call.timestamp, shortest, longest, distance)).empty()) {
    return why;
  }
  if (count == 0) return "";
  // First a weapon that explains the hit without slack (the pellets of one shotgun shot
  // would otherwise pass as a rifle's shots fired together, a rifle's hit as a knife's),
  // then any.
  std::string first;
  for (bool strict : {true, false}) {
    for (std::size_t i = 0; i < count; ++i) {
      const WeaponData& w = *weapons[i];
      std::string reason = distance > w.distance + (strict ? 0.0f : kRangeSlack)
                               ? fmt::format("from {:.1f} m, out of its {}'s range ({:.1f} m)", distance, w.name(),
                                             w.distance + kRangeSlack)
                               : CheckShot(st, w, call.timestamp, false, strict);
      if (reason.empty()) {
        slackUse_.rangeM = std::max(slackUse_.rangeM, static_cast<double>(distance - w.distance));
        CheckShot(st, w, call.timestamp, true);
        return "";
      }
      if (first.empty() && !strict) first = reason;
    }
  }
  return first;
}

std::string RefereeJudge::CheckInfection(const net::JudgedCall& call, PlayerManager& zombie,
                                         PlayerManager& victim) {
  const std::string* by = CallArg<std::string>(call, 0);
  if (!by || *by != call.sender->nickName) {
    return Refuse("sender", {}, "it names another zombie (" + (by ? *by : std::string("none")) + ")");
  }
  if (!zombie.IsZombie()) return Refuse("side", {}, "its sender is no zombie");
  if (IsDead(zombie)) return "its sender is dead";
  // A victim that has turned already ignores the hit on its own client.
  PlayerTrack& zt = TrackOf(zombie);
  PlayerTrack& vt = TrackOf(victim);
  float nearest = engine::math::Distance(zombie.transform().position(), victim.transform().position());
  if (!zt.poses.empty() && !vt.poses.empty()) {
    // The zombie's pose when it struck is the one the server took just then; its victim's,
    // the one its copy showed the zombie.
    const double seen = SeenAt(call);
    zt.poses.ForEachIn(call.timestamp - kTimeSlackS, call.timestamp, [&](const PoseSample& z) {
      vt.poses.ForEachIn(seen - kTimeSlackS, seen + kTimeSlackS, [&](const PoseSample& v) {
        nearest = std::min(nearest, engine::math::Distance(z.body, v.body));
      });
    });
  }
  const float hands = MaxDistance(PlayerType::Zombie);
  // The zombie may have run on since the newest pose the server has of it.
  const double unseen = zt.poses.empty() ? 0.0 : std::clamp(call.timestamp - zt.poses.newest().time, 0.0, kMaxRewindS);
  const float reach = hands + kReachSlack + kRunSpeed * static_cast<float>(unseen);
  if (nearest > reach) {
    return Refuse("reach", {{"distance", nearest}, {"reach", reach}},
                  fmt::format("from {:.1f} m, out of reach ({:.1f} m)", nearest, reach));
  }
  slackUse_.reachM = std::max(slackUse_.reachM, static_cast<double>(nearest - hands - kRunSpeed * unseen));
  return "";
}

std::string RefereeJudge::CheckSceneryDamage(const net::JudgedCall& call, PlayerManager& shooter) {
  if (IsDead(shooter)) return "its sender is dead";
  const float* damage = CallArg<float>(call, 0);
  if (!damage || !std::isfinite(*damage) || *damage < 0) return "no damage figure";
  const float most = SceneryLimit() * kDamageSlack;
  if (*damage > most) {
    return Refuse("damage", {{"damage", *damage}, {"most", most}},
                  fmt::format("damage {:.1f} over the most a weapon deals ({:.1f})", *damage, most));
  }
  PlayerTrack& st = TrackOf(shooter);
  std::array<const WeaponData*, PlayerTrack::kHeldKept> weapons{};
  std::size_t count = 0;
  std::string why;
  if (WeaponsFor(st, shooter.playerType, FiredAt(call), *damage, false, weapons, count, why); !why.empty()) return why;
  if (count == 0) return "";
  const WeaponData* weapon = weapons[0];
  if (!(why = CheckShot(st, *weapon, call.timestamp, false)).empty()) return why;
  // Within range of the object's box, from where the shooter was.
  const auto* box = call.view->gameObject().GetComponent<physics::Collider>();
  if (box && !st.poses.empty()) {
    float nearest = std::numeric_limits<float>::max();
    st.poses.ForEachIn(call.timestamp - kTimeSlackS, call.timestamp, [&](const PoseSample& p) {
      nearest = std::min(nearest, engine::math::Distance(p.camera(), box->ClosestPoint(p.camera())));
    });
    const float range = weapon->distance + kRangeSlack;
    if (nearest > range) {
      return Refuse("range", {{"distance", nearest}, {"range", range}},
                    fmt::format("from {:.1f} m, out of {}'s range ({:.1f} m)", nearest, weapon->name(), range));
    }
  }
  CheckShot(st, *weapon, call.timestamp, true);
  return "";
}

std::string RefereeJudge::CheckThrow(const net::JudgedCall& call, PlayerManager& thrower) {
  const std::string* name = CallArg<std::string>(call, 0);
  const auto* from = CallArg<engine::Vector3>(call, 1);
  const std::string* by = CallArg<std::string>(call, 3);
  if (!by || *by != call.sender->nickName) return Refuse("sender", {}, "it names another thrower (" + (by ? *by : std::string("none")) + ")");
  if (IsDead(thrower)) return "its sender is dead";
  if (!thrower.IsHuman()) return Refuse("side", {}, "only humans throw grenades");
  GameManager* match = GameManager::Instance->Get();
  const WeaponData* grenade = name ? match->weaponDatabase->FindHuman(*name) : nullptr;
  if (!grenade || FiguresOfWeapon(*grenade).type != static_cast<int>(LocalWeapon::TypeWeapon::Grenade)) {
    return "no such grenade (" + (name ? *name : std::string("none")) + ")";
  }
  if (!from || !engine::math::IsFinite(*from)) return "it comes from nowhere";
  PlayerTrack& tt = TrackOf(thrower);
  std::string why;
  if (!(why = CheckShot(tt, *grenade, call.timestamp, false)).empty()) return why;
  if (!tt.poses.empty()) {
    float nearest = std::numeric_limits<float>::max();
    tt.poses.ForEachIn(FiredAt(call) - kTimeSlackS, call.timestamp, [&](const PoseSample& p) {
      nearest = std::min(nearest, engine::math::Distance(p.camera(), *from));
    });
    const double unseen = std::clamp(call.timestamp - tt.poses.newest().time, 0.0, kMaxRewindS);
    const float allowed = kThrowSlackM + kRunSpeed * static_cast<float>(unseen);
    if (nearest > allowed) {
      return Refuse("throw", {{"distance", nearest}, {"allowed", allowed}},
                    fmt::format("thrown from {:.1f} m off the thrower's hands", nearest));
    }
    slackUse_.throwM = std::max(slackUse_.throwM, static_cast<double>(nearest - kRunSpeed * unseen));
  }
  CheckShot(tt, *grenade, call.timestamp, true);
  return "";
}

void RefereeJudge::WeaponsFor(PlayerTrack& track, PlayerType side, double firedAt, float damage, bool onBody,
                              std::array<const WeaponData*, PlayerTrack::kHeldKept>& out, std::size_t& count,
                              std::string& why) {
  count = 0;
  // Not seen holding anything yet (its first stream is still on the way): the side's
  // bound, already checked, is all there is.
  if (track.heldCount == 0) return;
  if (hitFactors_.empty()) {
    GameManager* match = GameManager::Instance->Get();
    hitFactors_ = HitFactors(match ? match->skinDatabase : nullptr);
  }
  const float factor = onBody ? *std::max_element(hitFactors_.begin(), hitFactors_.end()) : 1.0f;
  // An honest hit carries its weapon's damage times one of the body parts' factors
  // exactly: the weapons whose figures give it come first, then the last shot's weapon
  // (a further pellet), then the newest held.
  auto exact = [&](const WeaponData& w) {
    const float base = FiguresOfWeapon(w).damage;
    if (!onBody) return std::abs(damage - base) <= base * 1e-4f;
    for (float f : hitFactors_) {
      if (std::abs(damage - base * f) <= base * f * 1e-4f) return true;
    }
    return false;
  };
  const WeaponData* newest = nullptr;
  float newestMost = 0;
  std::size_t exactCount = 0;
  track.ForEachHeldSince(firedAt - kHeldSlackS, [&](const WeaponData& w) {
    const float most = FiguresOfWeapon(w).damage * factor * kDamageSlack;
    if (!newest) newest = &w, newestMost = most;
    if (damage > most || count >= out.size()) return;
    out[count++] = &w;
    if (exact(w) || &w == track.lastShotWeapon) {
      // Ahead of the inexact ones; the last shot's weapon ahead of the other exact ones.
      std::size_t to = &w == track.lastShotWeapon && exact(w) ? 0 : exactCount;
      for (std::size_t i = count - 1; i > to; --i) std::swap(out[i], out[i - 1]);
      ++exactCount;
    }
  });
  // A quick switch may never show in the stream, or show only after the shot's call:
  // the weapons it carries this life whose figures give the hit exactly, and just after
  // a spawn or a turn (a new loadout the stream has not shown yet) any of its side's.
  auto add = [&](const WeaponData* w) {
    if (!w || count >= out.size() || !exact(*w) || std::find(out.begin(), out.begin() + count, w) != out.begin() + count) {
      return;
    }
    out[count++] = w;
    for (std::size_t i = count - 1; i > exactCount; --i) std::swap(out[i], out[i - 1]);
    ++exactCount;
  };
  for (std::size_t i = 0; i < track.carriedCount; ++i) add(track.carried[i]);
  GameManager* match = GameManager::Instance->Get();
  if (std::max(track.newestHeld()->since, track.rearmedAt) >= firedAt - kSwitchS && match && match->weaponDatabase) {
    for (const WeaponData* w : side == PlayerType::Zombie ? match->weaponDatabase->zombieWeapons
                                                          : match->weaponDatabase->humanWeapons) {
      add(w);
    }
  }
  if (count == 0) {
    why = newest ? fmt::format("damage {:.1f} over the most its {} deals ({:.1f})", damage, newest->name(), newestMost)
                 : "it holds no weapon";
  }
}

std::string RefereeJudge::CheckShot(PlayerTrack& track, const WeaponData& weapon, double at, bool commit,
                                    bool strict) {
  const WeaponFigures& figures = FiguresOfWeapon(weapon);
  if (track.lastShotWeapon == &weapon && track.pelletsLeft > 0 && at - track.lastShotAt <= kPelletWindowS) {
    if (commit) --track.pelletsLeft;
    return "";
  }
  // The shot's theoretical time by the rate of the shots before it: no sooner than the
  // allowed burst ahead of it.
  PlayerTrack::Clip& clip = track.ClipOf(weapon);
  if (weapon.fireRate > 0 && at < clip.nextShotAt - (strict ? 0.0 : kBurstS)) {
    return Refuse("rate", {}, fmt::format("fires faster than its {} allows ({:.0f} ms early)", weapon.name(),
                       (clip.nextShotAt - at) * 1000));
  }
  using Type = LocalWeapon::TypeWeapon;
  const Type type = static_cast<Type>(figures.type);
  const bool clipped = type == Type::Rifle || type == Type::Pistol || type == Type::Shotgun || type == Type::Grenade;
  if (clipped && weapon.clipSize >= 0 && clip.used + 1 > weapon.clipSize + kClipSlack) {
    return Refuse("clip", {}, fmt::format("more rounds than its {} holds ({} since the last reload)", weapon.name(), clip.used + 1));
  }
  if (!commit) return "";
  slackUse_.burstS = std::max(slackUse_.burstS, clip.nextShotAt - at);
  if (clipped) {
    ++clip.used;
    slackUse_.clipOver = std::max(slackUse_.clipOver, clip.used - weapon.clipSize);
  }
  const double interval = weapon.fireRate > 0 ? kRateSlack / weapon.fireRate : 0;
  clip.nextShotAt = std::max(at, clip.nextShotAt) + interval;
  track.lastShotAt = at;
  track.lastShotWeapon = &weapon;
  track.pelletsLeft = figures.pellets - 1;
  return "";
}

std::string RefereeJudge::CheckSight(PlayerTrack& shooter, PlayerTrack& victim, PlayerManager& victimPlayer,
                                     const engine::Vector3* claimed, double firedAt, double callAt, float shortest,
                                     float longest, float& distance) {
  distance = 0;
  if (shooter.poses.empty() || victim.poses.empty()) return "";
  // Where the shooter stood: the place its call names, if that lies on its rewound path
  // (the server took its pose of that moment as the call came, or will with its next
  // write: a player may have gone on since the newest pose at most at running speed).
  PoseSample from = shooter.poses.At(callAt);
  if (claimed && engine::math::IsFinite(*claimed)) {
    float off = std::numeric_limits<float>::max();
    shooter.poses.ForEachIn(firedAt - kTimeSlackS, callAt, [&](const PoseSample& p) {
      const float d = engine::math::Distance(p.body, *claimed);
      if (d < off) off = d, from = p;
    });
    const double unseen = std::max(0.0, callAt - shooter.poses.newest().time);
    const float allowed = kClaimSlackM + kRunSpeed * static_cast<float>(std::min(unseen, kMaxRewindS));
    if (off > allowed) {
      return Refuse("place", {{"distance", off}, {"allowed", allowed}},
                    fmt::format("it fired from {:.1f} m off where it was ({:.1f} m allowed)", off, allowed));
    }
    slackUse_.claimM = std::max(slackUse_.claimM, static_cast<double>(off - kRunSpeed * unseen));
    from.body = *claimed;
  }
  const engine::Vector3 eye = from.camera();
  const float bound = longest + kRangeSlack;
  // The copy's camera stands at its standing height; its owner may have been crouching
  // or swimming, with the camera lower.
  engine::Vector3 crouchedEye = eye, proneEye = eye;
  if (PlayerManager* p = shooter.player.Get(); p && p->fpsController) {
    crouchedEye.y = from.body.y + p->fpsController->crouchHeight;
    proneEye.y = from.body.y + p->fpsController->proneHeight;
  }
  // A spawn just then moved one of them while the other's copy still showed it where it
  // was (or already where it went): no pose of that span says what the shooter saw.
  const double seen = firedAt - streamDelay_;
  if (shooter.poses.PlacedWithin(seen - kTimeSlackS, callAt) ||
      victim.poses.PlacedWithin(seen - kTimeSlackS, callAt + kTimeSlackS)) {
    return "";
  }

  // The victim's hit boxes, placed on its body as the shooter's copy showed it; the
  // nearest one in sight within the longest range.
  std::vector<HitBox*> boxes = victimPlayer.gameObject().GetComponentsInChildren<HitBox>();
  const engine::Vector3 rootNow = victimPlayer.transform().position();
  const engine::Quaternion turnNow = glm::inverse(victimPlayer.transform().rotation());
  float nearestSeen = std::numeric_limits<float>::max(), nearest = std::numeric_limits<float>::max();
  // `widened`: also the box's edges and the shooter's muzzle beside its camera, for a
  // shot past a corner that the centre-to-centre line just misses.
  auto look = [&](const PoseSample& pose, bool widened) {
    auto consider = [&](const engine::Vector3& point) {
      const float d = engine::math::Distance(eye, point);
      nearest = std::min(nearest, d);
      if (d > bound || d >= nearestSeen) return;
      if (!widened) {
        if (!StaticSceneryBetween(eye, point)) nearestSeen = d;
        return;
      }
      engine::Vector3 side = glm::cross(point - eye, engine::Vector3(0, 1, 0));
      const float length = glm::length(side);
      side = length > 1e-4f ? side * (kEdgeM / length) : engine::Vector3(kEdgeM, 0, 0);
      const engine::Vector3 up(0, kEdgeM, 0);
      for (const engine::Vector3& from : {eye, eye + side, eye - side, crouchedEye, proneEye}) {
        for (const engine::Vector3& to : {point, point + side, point - side, point + up, point - up}) {
          if (!StaticSceneryBetween(from, to)) {
            nearestSeen = d;
            return;
          }
        }
      }
    };
    bool any = false;
    for (HitBox* box : boxes) {
      const auto* collider = box->GetComponent<physics::Collider>();
      if (!collider || !collider->enabled()) continue;
      any = true;
      consider(pose.body + pose.bodyRotation * (turnNow * (collider->WorldPose().position - rootNow)));
    }
    if (!any) consider(pose.body);
  };
  const PoseSample shown = victim.poses.At(seen);
  look(shown, false);
  if (nearestSeen > shortest + kRangeSlack) {
    ++slackUse_.sightRetries;
    victim.poses.ForEachIn(seen - kTimeSlackS, seen + kTimeSlackS, [&](const PoseSample& v) { look(v, false); });
  }
  if (nearestSeen > shortest + kRangeSlack) {
    ++slackUse_.sightWidened;
    victim.poses.ForEachIn(seen - kTimeSlackS, seen + kTimeSlackS, [&](const PoseSample& v) { look(v, true); });
  }
  if (nearestSeen <= bound) {
    distance = nearestSeen;
    return "";
  }
  if (nearest > bound) {
    return Refuse("range", {{"distance", nearest}, {"range", bound}},
                  fmt::format("from {:.1f} m, out of range ({:.1f} m)", nearest, bound));
  }
  return Refuse("sight", {}, "fixed scenery stands between it and its victim");
}

PlayerTrack& RefereeJudge::TrackOf(PlayerManager& player) {
  PlayerTrack& track = tracks_[player.gameObject().name()];
  if (track.player.Get() != &player) {
    track.Reset();
    track.player = &player;
    track.sync = player.GetComponent<net::NetworkTransformSync>();
    if (PlayerEvents* events = player.playerEvents.Get()) {
      PlayerTrack* t = &track;
      events->OnPlayerRespawn += [t, this](PlayerType, std::string) {
        t->NewLife();
        t->rearmedAt = client_.Time();
        // What it holds now it carries this life.
        if (const PlayerTrack::Held* h = t->newestHeld()) t->Carry(h->weapon);
      };
    }
  }
  return track;
}

void RefereeJudge::Record() {
  GameManager* match = GameManager::Instance->Get();
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  if (!match || !match->weaponDatabase || !registry) return;
  const double now = client_.Time();
  if (now >= nextFiguresLogAt_) {
    // The operator's (and the tests') view of how much of each slack honest play uses.
    if (nextFiguresLogAt_ > 0 && slackUse_.judged > 0) {
      app_.log().Info(fmt::format(
          "Referee: worst passed: claim {:.2f} m, reach {:.2f} m, range {:.1f} m, burst {:.3f} s, clip {:+d}, "
          "throw {:.2f} m, sight retries {} (widened {}) of {}",
          slackUse_.claimM, slackUse_.reachM, slackUse_.rangeM, slackUse_.burstS, slackUse_.clipOver, slackUse_.throwM,
          slackUse_.sightRetries, slackUse_.sightWidened, slackUse_.judged));
    }
    nextFiguresLogAt_ = now + kFiguresLogIntervalS;
    // The tracks of players gone (their objects, and the handlers that named the track,
    // with them).
    std::erase_if(tracks_, [](const auto& entry) { return !entry.second.player.Get(); });
  }
  for (auto& [name, ref] : registry->players) {
    PlayerManager* player = ref.Get();
    if (!player) continue;
    PlayerTrack& track = TrackOf(*player);
    if (!track.sync) continue;
    streamDelay_ = track.sync->Delay();
    PoseSample sample;
    if (track.sync->NewestPose(sample.time, sample.body, sample.bodyRotation) &&
        (track.poses.empty() || sample.time > track.poses.newest().time)) {
      const engine::GameObject* camera = player->playerCamera.Get();
      if (camera) sample.cameraOffset = camera->transform().position() - player->transform().position();
      const PlayerSync* sync = player->playerSync.Get();
      sample.cameraRotation = sync && sync->cameraRotationNetwork ? *sync->cameraRotationNetwork : sample.bodyRotation;
      track.poses.Record(sample);
    }
    if (static_cast<int>(player->playerType) != track.side) {
      // Turned (or first seen): a new loadout.
      track.side = static_cast<int>(player->playerType);
      track.rearmedAt = now;
      track.NewLife();
      if (const PlayerTrack::Held* h = track.newestHeld()) track.Carry(h->weapon);
    }
    PlayerWeaponManager* weapons = player->playerWeaponManager.Get();
    if (!weapons) continue;
    if (weapons->currentNetworkWeapon != track.heldName) {
      track.heldName = weapons->currentNetworkWeapon;
      if (const WeaponData* w = match->weaponDatabase->Find(track.heldName)) {
        track.Hold(w, now);
        track.Carry(w);
      }
    }
    if (const PlayerTrack::Held* h = track.newestHeld(); weapons->networkReload && h) track.Reloaded(*h->weapon);
  }
}

const WeaponFigures& RefereeJudge::FiguresOfWeapon(const WeaponData& weapon) {
  auto it = weaponFigures_.find(&weapon);
  return it != weaponFigures_.end() ? it->second : weaponFigures_[&weapon] = FiguresOf(weapon);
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
