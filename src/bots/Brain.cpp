#include "bots/Brain.h"

#include <algorithm>
#include <cmath>

#include "bots/BotControls.h"

namespace hf::bots {
namespace {

constexpr float kRad2Deg = 57.2957795f;
constexpr float kArrive = 0.7f;        // metres from a waypoint that count as there
constexpr float kStuckMetres = 0.4f;   // less headway than this ...
constexpr double kStuckSeconds = 1.2;  // ... in this long is being stuck
constexpr double kPinnedSeconds = 2.5;  // a fighter without headway this long moves elsewhere
constexpr double kMemorySeconds = 15;  // how long a zombie hunts a lost human
constexpr float kZombieReach = 2.0f;   // eye to chest, close enough for the hands
constexpr float kKnifeReach = 1.8f;
constexpr float kKnifeWhenNearer = 4.5f;  // a dry gun gives way to the knife this close
constexpr float kGroupRadius = 5;         // zombies this close together are a group
constexpr float kGrenadeNearest = 7;      // no throw at a zombie nearer than this ...
constexpr float kGrenadeFarthest = 25;    // ... or further
constexpr float kGrenadeAtOne = 16;       // a zombie alone is worth one this near
constexpr double kGrenadeEvery = 6;       // seconds between two throws
const char* const kLines[] = {"gl hf", "stay together", "watch the corners", "lets go"};
const char* const kGrenades[] = {"FireGrenade", "FreezeGrenade"};

float Wrap180(float a) {
  a = std::fmod(a + 180.0f, 360.0f);
  if (a < 0) a += 360.0f;
  return a - 180.0f;
}

float Flat(const engine::Vector3& a, const engine::Vector3& b) {
  float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

float Length(const engine::Vector3& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float HeadingTo(const engine::Vector3& from, const engine::Vector3& to) {
  return std::atan2(to.x - from.x, to.z - from.z) * kRad2Deg;
}

float PitchTo(const engine::Vector3& from, const engine::Vector3& to) {
  engine::Vector3 d = to - from;
  return -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)) * kRad2Deg;
}

bool IsGun(const std::string& weapon) {
  return !weapon.empty() && weapon != "Knife" && weapon != "HunterHands" &&
         weapon != "FireGrenade" && weapon != "FreezeGrenade";
}

bool Has(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

Brain::Brain(BotProfile profile, std::uint64_t seed)
    : profile_(profile), rng_(static_cast<std::mt19937::result_type>(seed ^ (seed >> 32))) {}

void Brain::SetPlanner(const PathPlanner* planner) {
  if (planner == planner_) return;
  planner_ = planner;
  route_.clear();
  goal_.reset();
}

void Brain::SetDestination(std::optional<engine::Vector3> spot) {
  destination_ = spot;
  route_.clear();
  goal_.reset();
}

float Brain::Uniform(float lo, float hi) {
  return std::uniform_real_distribution<float>(lo, hi)(rng_);
}

void Brain::Reset() {
  route_.clear();
  goal_.reset();
  target_ = Target{};
  cover_.reset();
  grenadeWanted_.clear();
  burstOn_ = false;
  stuckStage_ = 0;
  unstickUntil_ = -1;
}

void Brain::Think(const Percept& p, const LineOfSight& sight, BotControls& controls) {
  dt_ = lastTime_ < 0 ? 0.0f : static_cast<float>(std::clamp(p.time - lastTime_, 0.0, 0.25));
  lastTime_ = p.time;
  moveTo_.reset();
  moveAway_ = engine::Vector3(0);
  strafe_ = 0;
  wantYaw_.reset();
  wantPitch_.reset();
  wantFire_ = wantJump_ = wantRun_ = swimStroke_ = climbing_ = false;

  if (!p.inMatch || !p.spawned) {
    activity_ = "idle";
    controls.ReleaseAll();
    wasAlive_ = false;
    return;
  }
  HandleMenu(p, controls);
  if (!p.alive) {
    activity_ = "dead";
    if (wasAlive_) {
      controls.ReleaseAll();
      Reset();
    }
    wasAlive_ = false;
    return;
  }
  if (!wasAlive_ || p.side != lastSide_) {
    // A new life or a change of side: old plans no longer hold.
    Reset();
    saidThisLife_ = false;
    progressAt_ = p.position;
    progressTime_ = p.time;
    lastHeadway_ = p.time;
  }
  wasAlive_ = true;
  lastSide_ = p.side;

  Chat(p, controls);
  if (p.side == Side::Human) {
    HumanThink(p, sight, controls);
  } else {
    ZombieThink(p, controls);
  }
  Steer(p, controls);
}

void Brain::HandleMenu(const Percept& p, BotControls& controls) {
  if (!p.hasMenu) {
    menuSeenAt_ = -1;
    return;
  }
  if (menuSeenAt_ < 0 || p.menu.title != menuTitle_) {
    menuSeenAt_ = p.time;
    menuTitle_ = p.menu.title;
  }
  if (p.time - menuSeenAt_ < profile_.reactionSeconds || p.menu.entries.empty()) return;
  std::string choice;
  if (p.menu.title == "Radio") {
    choice = Has(p.menu.entries, radioWanted_) ? radioWanted_ : p.menu.entries.front();
    radioWanted_.clear();
  } else {
    // A loadout list: any of its weapons.
    std::uniform_int_distribution<std::size_t> pick(0, p.menu.entries.size() - 1);
    choice = p.menu.entries[pick(rng_)];
  }
  if (controls.PickMenuEntry(choice)) menuSeenAt_ = -1;
}

void Brain::Chat(const Percept& p, BotControls& controls) {
  if (saidThisLife_) return;
  saidThisLife_ = true;
  if (p.side != Side::Human || Uniform(0, 1) >= profile_.chatChance) return;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kLines) - 1);
  controls.Say(kLines[pick(rng_)]);
}

void Brain::Radio(const std::string& phrase, const Percept& p, BotControls& controls) {
  if (p.hasMenu || p.time - lastRadio_ < 25) return;
  lastRadio_ = p.time;
  radioWanted_ = phrase;
  controls.Tap("Radio");
}

const SeenPlayer* Brain::Nearest(const Percept& p) const {
  const SeenPlayer* best = nullptr;
  for (const SeenPlayer& s : p.seen) {
    if (!best || s.distance < best->distance) best = &s;
  }
  return best;
}

void Brain::Track(const Percept& p, const SeenPlayer* seen) {
  if (!seen) return;
  if (seen->name != target_.name || p.time - target_.lastSeen > 1.0) {
    target_.name = seen->name;
    target_.firstSeen = p.time;
  }
  target_.lastSeen = p.time;
  target_.lastPosition = seen->position;
}

bool Brain::Reacted(const Percept& p) const {
  return p.time - target_.firstSeen >= profile_.reactionSeconds;
}

void Brain::RedrawAimError(const Percept& p) {
  if (p.time - aimErrAt_ < 0.7) return;
  aimErrAt_ = p.time;
  float e = profile_.aimErrorDegrees;
  aimErrYaw_ = Uniform(-e, e);
  aimErrPitch_ = Uniform(-e, e) * 0.6f;
}

void Brain::AimAt(const Percept& p, const engine::Vector3& point, bool withError) {
  if (withError) RedrawAimError(p);
  wantYaw_ = HeadingTo(p.eye, point) + (withError ? aimErrYaw_ : 0.0f);
  wantPitch_ = PitchTo(p.eye, point) + (withError ? aimErrPitch_ : 0.0f);
}

float Brain::AimOffBy(const Percept& p) const {
  if (!wantYaw_) return 180;
  float dy = std::fabs(Wrap180(*wantYaw_ - p.yaw));
  float dp = wantPitch_ ? std::fabs(*wantPitch_ - p.pitch) : 0.0f;
  return std::max(dy, dp);
}

std::string Brain::FirstGun(const Percept& p) const {
  for (const std::string& w : p.weaponSlots) {
    if (IsGun(w)) return w;
  }
  return "";
}

std::optional<engine::Vector3> Brain::FindCover(const Percept& p, const engine::Vector3& threat,
                                                const LineOfSight& sight) {
  if (!planner_) return std::nullopt;
  const engine::Vector3 eyeHeight(0, 1.6f, 0);
  for (int i = 0; i < 8; ++i) {
    std::optional<engine::Vector3> spot = planner_->RandomPoint(rng_);
    if (!spot) return std::nullopt;
    float d = Flat(*spot, p.position);
    // Near enough to reach soon, and further from the threat than here.
    if (d < 3 || d > 20 || Flat(*spot, threat) < Flat(p.position, threat)) continue;
    if (!sight.Clear(threat + eyeHeight, *spot + eyeHeight)) return spot;
  }
  return std::nullopt;
}

void Brain::HumanThink(const Percept& p, const LineOfSight& sight, BotControls& controls) {
  // The nearest foe: a zombie, or where humans may hurt humans, another human too.
  const SeenPlayer* foe = Nearest(p);
  Track(p, foe);
  const bool gun = IsGun(p.heldWeapon);
  const bool dry = gun && p.ammoInClip == 0;

  // Reloading is a tap when the clip runs dry or the fight is over with a part-used clip,
  // and not again straight after a reload, as a person would not.
  if (p.reloading) lastReloading_ = p.time;
  if (gun && !p.reloading && p.time - lastReloadTap_ > 1.0 && p.time - lastReloading_ > 0.5 &&
      (dry || (!foe && p.ammoInClip >= 0 && p.ammoInClip < 5))) {
    controls.Tap("Reload");
    lastReloadTap_ = p.time;
  }

  // Weapon choice: the knife when a foe is close and the gun is dry, back to the gun
  // when there is room to reload.
  if (p.time - lastSlotTap_ > 0.6 && grenadeWanted_.empty()) {
    std::string want;
    if (dry && foe && foe->distance < kKnifeWhenNearer && Has(p.weaponSlots, "Knife")) {
      want = "Knife";
    } else if (!gun && (!foe || foe->distance > kKnifeWhenNearer * 1.5f)) {
      want = FirstGun(p);
    }
    if (!want.empty() && want != p.heldWeapon && controls.TapWeaponSlot(want)) {
      lastSlotTap_ = p.time;
    }
  }

  // A grenade hurts only zombies, all of them within its blast, and holds them back
  // (burning or frozen): one for a group at throwing distance, or for a zombie that comes
  // on, while it is still far enough off for the throw and the gun drawn again after it.
  if (grenadeWanted_.empty() && foe && foe->side == Side::Zombie &&
      foe->distance > kGrenadeNearest && foe->distance < kGrenadeFarthest &&
      p.time >= grenadeAgainAt_) {
    int near = 0;
    for (const SeenPlayer& s : p.seen) {
      if (s.side == Side::Zombie && Flat(s.position, foe->position) < kGroupRadius) ++near;
    }
    if (near >= 2 || foe->distance < kGrenadeAtOne) {
      for (const char* g : kGrenades) {
        if (Has(p.weaponSlots, g) && controls.TapWeaponSlot(g)) {
          grenadeWanted_ = g;
          grenadeUntil_ = p.time + 2.5;
          grenadeAgainAt_ = p.time + kGrenadeEvery;
          lastSlotTap_ = p.time;
          break;
        }
      }
    }
  }
  if (!grenadeWanted_.empty() && (p.time > grenadeUntil_ || !Has(p.weaponSlots, grenadeWanted_))) {
    grenadeWanted_.clear();  // thrown (its slot is gone) or given up
  }

  if (foe) {
    if (foe->side == Side::Zombie && p.time - lastRadio_ > 25 && Uniform(0, 1) < 0.01f) {
      Radio("Zombies here", p, controls);
    }
    if (!Reacted(p)) {
      activity_ = "spotted";
      AimAt(p, foe->aimPoint, true);
      Patrol(p);
      return;
    }
    // Lob the grenade a little above the group.
    if (!grenadeWanted_.empty() && p.heldWeapon == grenadeWanted_) {
      activity_ = "grenade";
      AimAt(p, foe->aimPoint + engine::Vector3(0, foe->distance * 0.15f, 0), false);
      wantFire_ = AimOffBy(p) < 5;
      return;
    }
    AimAt(p, foe->aimPoint, true);
    const bool knife = p.heldWeapon == "Knife";
    float tolerance = std::max(3.0f, 40.0f / std::max(foe->distance, 1.0f));
    if (knife) {
      wantFire_ = foe->distance < kKnifeReach && AimOffBy(p) < 25;
    } else if (gun && !p.reloading) {
      // A dry clip too: pulling the trigger on it is what starts the reload.
      if (p.time >= burstSwitchAt_) {
        burstOn_ = !burstOn_;
        burstSwitchAt_ = p.time + (burstOn_ ? profile_.burstSeconds : profile_.burstPauseSeconds) *
                                      Uniform(0.7f, 1.3f);
      }
      wantFire_ = burstOn_ && AimOffBy(p) < tolerance;
    }

    // Badly hurt: break the line of sight.
    if (p.health < 35 && p.time > coverUntil_) {
      cover_ = FindCover(p, foe->position, sight);
      coverUntil_ = p.time + 4;
    }
    if (cover_ && p.time < coverUntil_ && Flat(*cover_, p.position) > kArrive) {
      activity_ = "cover";
      GoTo(p, *cover_, 3);
      return;
    }
    if (p.time >= strafeSwitchAt_) {
      strafeSwitchAt_ = p.time + Uniform(0.8f, 2.0f);
      fightSide_ = Uniform(0, 1) < 0.5f ? -1.0f : 1.0f;
    }
    if (foe->distance < profile_.keepDistance) {
      activity_ = "flee";
      engine::Vector3 away = p.position - foe->position;
      away.y = 0;
      float n = Length(away);
      moveAway_ = n > 1e-3f ? away / n : engine::Vector3(0, 0, -1);
      strafe_ = 0.5f * fightSide_;
      route_.clear();
    } else if (p.time - lastHeadway_ > kPinnedSeconds) {
      // Side-steps that get nowhere (a corner, a wall at the back): fight on the move.
      activity_ = "reposition";
      Patrol(p);
    } else {
      activity_ = "fight";
      strafe_ = fightSide_;  // keep moving: a standing target is an easy one
    }
    return;
  }
  cover_.reset();
  burstOn_ = false;
  if (p.time - target_.lastSeen < 3) {
    // Just lost sight of one: watch where it went while moving on.
    activity_ = "watch";
    AimAt(p, target_.lastPosition + engine::Vector3(0, 1, 0), false);
    Patrol(p);
    return;
  }
  activity_ = "patrol";
  Patrol(p);
}

void Brain::ZombieThink(const Percept& p, BotControls& controls) {
  const SeenPlayer* human = Nearest(p);  // a zombie's foes are the humans
  Track(p, human);
  if (human && Reacted(p)) {
    activity_ = "chase";
    wantRun_ = true;
    AimAt(p, human->aimPoint, true);
    // Straight at a near human only on the same footing: from the water, below a ledge or
    // pinned against a wall, the way there goes round by the map's routes.
    bool sameFooting = !p.swimming && std::fabs(human->position.y - p.position.y) < 1.0f &&
                       p.time - lastHeadway_ < kPinnedSeconds;
    if (human->distance < 4 && sameFooting) {
      // Close in straight to arm's length and strike. Not nearer: a swing that starts
      // inside the victim's body passes through it.
      route_.clear();
      if (human->distance > kZombieReach - 0.2f) {
        moveTo_ = human->position;
      } else if (human->distance < kZombieReach - 0.6f) {
        engine::Vector3 back = p.position - human->position;
        back.y = 0;
        float n = Length(back);
        if (n > 1e-3f) moveAway_ = back / n;
      }
    } else {
      GoTo(p, human->position, 0.5);
    }
    // Judged after the route is followed: on a ladder or in the water the route sets the view.
    wantFire_ = human->distance < kZombieReach + 0.4f && AimOffBy(p) < 12;
    if (p.time - lastRadio_ > 25 && Uniform(0, 1) < 0.005f) Radio("Go go go", p, controls);
    return;
  }
  if (p.time - target_.lastSeen < kMemorySeconds && !target_.name.empty()) {
    if (Flat(target_.lastPosition, p.position) > 1.5f) {
      activity_ = "hunt";
      wantRun_ = true;
      GoTo(p, target_.lastPosition, 2);
      return;
    }
    target_ = Target{};  // arrived: nobody here
  }
  activity_ = "patrol";
  Patrol(p);
}

void Brain::Patrol(const Percept& p) {
  if (destination_) {
    activity_ = "go to";
    if (Flat(*destination_, p.position) > kArrive ||
        std::fabs(destination_->y - p.position.y) > 1.5f) {
      GoTo(p, *destination_, 4);
    }
    return;
  }
  if (!planner_) return;
  if (!patrolling_ || !goal_ || Flat(*goal_, p.position) < kArrive * 2 || route_.empty()) {
    std::optional<engine::Vector3> spot = planner_->RandomPoint(rng_);
    if (!spot) return;
    patrolling_ = true;
    goal_ = spot;
    plannedAt_ = -1e9;
  }
  GoTo(p, *goal_, 1e9);
  patrolling_ = true;
}

bool Brain::GoTo(const Percept& p, const engine::Vector3& goal, double replanAfter) {
  patrolling_ = false;
  if (!planner_) {
    moveTo_ = goal;
    return true;
  }
  bool moved = !goal_ || Flat(*goal_, goal) > 1.0f || std::fabs(goal_->y - goal.y) > 1.5f;
  if (route_.empty() || moved || p.time - plannedAt_ > replanAfter) {
    goal_ = goal;
    plannedAt_ = p.time;
    if (!planner_->FindPath(p.position, goal, route_) || route_.empty()) {
      route_.clear();
      moveTo_ = goal;
      return false;
    }
    next_ = route_.size() > 1 ? 1 : 0;
  }
  FollowRoute(p);
  return true;
}

void Brain::FollowRoute(const Percept& p) {
  while (next_ < route_.size()) {
    const NavWaypoint& w = route_[next_];
    float flat = Flat(w.position, p.position);
    float rise = std::fabs(w.position.y - p.position.y);
    bool there = w.kind == NavLinkKind::Ladder ? (flat < 1.2f && rise < 0.6f)
                                               : (flat < kArrive && rise < 2.0f);
    // Latched on to the ladder a little before its end of the route: the climb begins.
    bool ladderNext = next_ + 1 < route_.size() && route_[next_ + 1].kind == NavLinkKind::Ladder;
    if (p.onLadder && ladderNext && flat < 2.0f) there = true;
    if (!there) break;
    ++next_;
  }
  if (next_ >= route_.size()) {
    route_.clear();
    return;
  }
  const NavWaypoint& w = route_[next_];
  moveTo_ = w.position;
  if (w.kind == NavLinkKind::Ladder && p.onLadder && next_ > 0) {
    // On the rungs: face the ladder and push on; the look decides the way, up the
    // ladder when looking up, down it when looking down.
    const engine::Vector3& from = route_[next_ - 1].position;
    bool up = w.position.y > from.y;
    wantYaw_ = up ? HeadingTo(from, w.position) : HeadingTo(w.position, from);
    climbing_ = true;
    if (up) {
      wantPitch_ = -40;
      climbPush_ = 1;
    } else if (p.position.y > from.y - 0.6f) {
      // Still beside the top: back out over the rungs first, looking level (backwards
      // goes down then), or the first step forward lands on the top again.
      wantPitch_ = 0;
      climbPush_ = -1;
    } else {
      wantPitch_ = 50;
      climbPush_ = 1;
    }
  } else if (p.onLadder) {
    // Off the ladder at its end: step away, looking up at the top and down at the foot,
    // or the rungs carry one the wrong way.
    wantYaw_ = HeadingTo(p.position, w.position);
    wantPitch_ = w.position.y > p.position.y - 0.3f ? -10.0f : 35.0f;
  } else if (p.swimming) {
    // Strokes go where the view points: dive or come up towards the waypoint.
    float rise = w.position.y - p.position.y;
    if (std::fabs(rise) > 0.7f) {
      wantYaw_ = HeadingTo(p.position, w.position);
      wantPitch_ = PitchTo(p.position, w.position);
      swimStroke_ = true;
    }
  }
}

void Brain::Unstick(const Percept& p) {
  bool wantsToMove = moveTo_ || Length(moveAway_) > 0 || strafe_ != 0;
  bool progressed = Length(p.position - progressAt_) > kStuckMetres;
  if (!wantsToMove || progressed) {
    progressAt_ = p.position;
    progressTime_ = p.time;
    lastHeadway_ = p.time;
    stuckStage_ = 0;
    return;
  }
  if (p.time < unstickUntil_) {
    wantJump_ = true;
    strafe_ = unstickSide_;
    return;
  }
  if (p.time - progressTime_ < kStuckSeconds) return;
  // No headway: jump and side-step, then the other side, then another goal altogether.
  ++stuckStage_;
  progressTime_ = p.time;
  progressAt_ = p.position;
  if (stuckStage_ % 3 == 0) {
    route_.clear();
    goal_.reset();
    if (planner_) {
      if (std::optional<engine::Vector3> spot = planner_->RandomPoint(rng_)) {
        goal_ = spot;
        patrolling_ = true;
      }
    }
  }
  unstickSide_ = stuckStage_ % 2 == 1 ? (Uniform(0, 1) < 0.5f ? -1.0f : 1.0f) : -unstickSide_;
  unstickUntil_ = p.time + 0.8;
  wantJump_ = true;
  strafe_ = unstickSide_;
}

void Brain::Steer(const Percept& p, BotControls& controls) {
  Unstick(p);

  // Where the legs go, in the world's ground plane.
  float wx = 0, wz = 0;
  if (Length(moveAway_) > 0) {
    wx = moveAway_.x;
    wz = moveAway_.z;
  } else if (moveTo_) {
    float d = Flat(*moveTo_, p.position);
    if (d > 0.05f) {
      wx = (moveTo_->x - p.position.x) / d;
      wz = (moveTo_->z - p.position.z) / d;
    }
  }
  // With nothing else to look at, look where one walks.
  if (!wantYaw_ && (wx != 0 || wz != 0)) {
    wantYaw_ = std::atan2(wx, wz) * kRad2Deg;
    if (!wantPitch_) wantPitch_ = 0;
  }

  float yawRad = p.yaw / kRad2Deg;
  float fx = std::sin(yawRad), fz = std::cos(yawRad);   // forward
  float rx = std::cos(yawRad), rz = -std::sin(yawRad);  // right
  float v = wx * fx + wz * fz;
  float h = wx * rx + wz * rz + strafe_;
  if (climbing_) {
    // Push on only when facing the rungs: a step sideways or back lets go of them.
    // And only with the look where it should be: it decides which way the rungs go.
    bool facing = wantYaw_ && std::fabs(Wrap180(*wantYaw_ - p.yaw)) < 45;
    bool looking = !wantPitch_ || std::fabs(*wantPitch_ - p.pitch) < 8;
    v = facing && looking ? climbPush_ : 0.0f;
    h = 0;
  }
  float m = std::max({std::fabs(h), std::fabs(v), 1.0f});
  controls.Move(h / m, v / m);

  // The view turns no faster than the hand allows.
  float maxTurn = profile_.turnDegreesPerSecond * dt_;
  float dyaw = wantYaw_ ? std::clamp(Wrap180(*wantYaw_ - p.yaw), -maxTurn, maxTurn) : 0.0f;
  float dpitch =
      wantPitch_ ? std::clamp(std::clamp(*wantPitch_, -80.0f, 80.0f) - p.pitch, -maxTurn, maxTurn)
                 : 0.0f;
  controls.Look(dyaw, dpitch);

  controls.Hold("Fire", wantFire_);
  controls.Hold("Jump", wantJump_ || (p.swimming && !p.onLadder && moveTo_ &&
                                      moveTo_->y > p.position.y + 0.3f));
  controls.Hold("Run", p.swimming ? swimStroke_ : wantRun_);
}

}  // namespace hf::bots
