// What a bot decides, frame by frame, from what it perceives: the loadout, where to go,
// whom to look at, when to fire, reload, change weapon, throw a grenade, say something.
// It acts only through BotControls and learns only from the Percept and from lines of
// sight, so it plays by the same rules as a person with the phone.
//   Humans keep away from their foes in view (zombies, and other humans where the mode
//   lets humans hurt humans), aim at the nearest one and fire in bursts, reload when dry,
//   take the knife when a foe is close and the gun is empty, throw grenades at zombies
//   (groups, or one that comes on), and break line of sight when badly hurt.
//   Zombies chase the nearest human in view and hunt where one was seen last.
//   Both patrol between places drawn from the route planner, climb ladders and swim
//   where the route says so, and free themselves when they stop making headway.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bots/BotProfile.h"
#include "bots/Percept.h"
#include "bots/nav/PathPlanner.h"

namespace hf::bots {

class BotControls;

// Whether nothing blocks the view between two points (scenery only).
class LineOfSight {
 public:
  virtual ~LineOfSight() = default;
  virtual bool Clear(const engine::Vector3& from, const engine::Vector3& to) const = 0;
};

class Brain {
 public:
  Brain(BotProfile profile, std::uint64_t seed);

  // The map's planner; null while the bot has none (it then stands where it is).
  void SetPlanner(const PathPlanner* planner);
  // A spot to go to and stay at instead of roaming; nothing: roam again.
  void SetDestination(std::optional<engine::Vector3> spot);
  void Think(const Percept& p, const LineOfSight& sight, BotControls& controls);

  // For tests and logs: what it is doing now ("patrol", "chase", "flee", ...).
  const char* activity() const { return activity_; }
  // The route it follows and the waypoint it heads for.
  const std::vector<NavWaypoint>& route() const { return route_; }
  std::size_t nextWaypoint() const { return next_; }

 private:
  struct Target {
    std::string name;
    double firstSeen = 0;
    double lastSeen = -1e9;
    engine::Vector3 lastPosition{0};
  };

  void Reset();
  void HandleMenu(const Percept& p, BotControls& controls);
  void HumanThink(const Percept& p, const LineOfSight& sight, BotControls& controls);
  void ZombieThink(const Percept& p, BotControls& controls);
  void Patrol(const Percept& p);
  void Chat(const Percept& p, BotControls& controls);
  void Radio(const std::string& phrase, const Percept& p, BotControls& controls);

  // Routes.
  bool GoTo(const Percept& p, const engine::Vector3& goal, double replanAfter);
  void FollowRoute(const Percept& p);
  void Unstick(const Percept& p);
  // Turning the view and the joystick for this frame's wishes.
  void Steer(const Percept& p, BotControls& controls);
  void AimAt(const Percept& p, const engine::Vector3& point, bool withError);
  float AimOffBy(const Percept& p) const;
  void RedrawAimError(const Percept& p);

  // The nearest foe in view.
  const SeenPlayer* Nearest(const Percept& p) const;
  void Track(const Percept& p, const SeenPlayer* seen);
  bool Reacted(const Percept& p) const;
  std::optional<engine::Vector3> FindCover(const Percept& p, const engine::Vector3& threat,
                                           const LineOfSight& sight);
  std::string FirstGun(const Percept& p) const;
  float Uniform(float lo, float hi);

  BotProfile profile_;
  std::mt19937 rng_;
  const PathPlanner* planner_ = nullptr;
  const char* activity_ = "idle";

  double lastTime_ = -1;
  float dt_ = 0;
  bool wasAlive_ = false;
  Side lastSide_ = Side::None;

  // This frame's wishes.
  std::optional<engine::Vector3> moveTo_;  // a world point to walk towards
  engine::Vector3 moveAway_{0};            // or a world direction, when nonzero
  float strafe_ = 0;                       // sideways on top, -1 left .. 1 right
  std::optional<float> wantYaw_, wantPitch_;
  bool wantFire_ = false, wantJump_ = false, wantRun_ = false, swimStroke_ = false;
  bool climbing_ = false;
  float climbPush_ = 1;  // the joystick on the rungs

  // The route.
  std::vector<NavWaypoint> route_;
  std::size_t next_ = 0;
  std::optional<engine::Vector3> goal_;
  double plannedAt_ = -1e9;
  bool patrolling_ = false;
  std::optional<engine::Vector3> destination_;

  // Getting stuck.
  engine::Vector3 progressAt_{0};
  double progressTime_ = 0;
  double lastHeadway_ = 0;  // when the body last got anywhere
  int stuckStage_ = 0;
  double unstickUntil_ = -1;
  float unstickSide_ = 1;

  // Fighting.
  Target target_;
  float aimErrYaw_ = 0, aimErrPitch_ = 0;
  double aimErrAt_ = -1e9;
  bool burstOn_ = false;
  double burstSwitchAt_ = 0;
  double strafeSwitchAt_ = 0;
  float fightSide_ = 1;  // which way it side-steps in a fight
  double lastReloadTap_ = -1e9;
  double lastReloading_ = -1e9;
  double lastSlotTap_ = -1e9;
  std::string grenadeWanted_;
  double grenadeUntil_ = -1;
  double grenadeAgainAt_ = -1;
  std::optional<engine::Vector3> cover_;
  double coverUntil_ = -1;

  // Menus and talk.
  double menuSeenAt_ = -1;
  std::string menuTitle_;
  std::string radioWanted_;
  double lastRadio_ = -1e9;
  bool saidThisLife_ = false;
};

}  // namespace hf::bots
