#include "physics/detail/ControllerMotion.h"

#include <algorithm>
#include <cmath>

#include "physics/CharacterController.h"
#include "physics/ShapeGeometry.h"
#include "physics/detail/Proxies.h"
#include "physics/detail/WorldImpl.h"

namespace hf::physics::detail {

namespace {
constexpr float kMinMove = 1e-5f;
// The grown capsule stops this far short of what it meets, so that sweeps never start in
// contact; surfaces within it count as touched.
constexpr float kContactGap = 1e-3f;
constexpr int kMaxSlides = 5;
constexpr int kMaxRecoveries = 4;
// A landing this much above the step offset still counts as a step.
constexpr float kStepTolerance = 1e-3f;
// How far from a box's sharp edge a contact may lie (Bullet rounds box edges by their margin).
constexpr float kEdgeTolerance = 0.05f;

engine::Vector3 Horizontal(const engine::Vector3& v) {
  return {v.x, 0, v.z};
}
}  // namespace

ControllerMotion::ControllerMotion(WorldImpl& world, ColliderProxy& self,
                                   const MotionSettings& settings)
    : world_(world),
      self_(self),
      s_(settings),
      grown_(settings.radius + settings.skin, 2 * (settings.halfHeight - settings.radius)) {}

MotionResult ControllerMotion::Move(const engine::Vector3& start, const engine::Vector3& motion,
                                    bool wasGrounded) {
  engine::Vector3 from = Recover(start);
  engine::Vector3 across = Horizontal(motion);
  bool stepping = wasGrounded && s_.stepOffset > 0 && glm::length(across) > kMinMove;
  Attempt a = Run(from, motion, stepping ? s_.stepOffset : 0);
  if (stepping) {
    // Grounded, the capsule floats a skin above the ground it stood on.
    float ground = from.y - s_.halfHeight - s_.skin;
    bool tooSteep = a.landed && a.groundNormal.y < s_.minGroundUp;
    bool tooHigh = a.landed && a.groundPoint.y > ground + s_.stepOffset + kStepTolerance;
    if (tooSteep || tooHigh) {
      a = Run(from, motion, 0);
    } else if (a.flags & kCollidedSides) {
      // Lifted, it may have met what it would have passed under (a low ceiling's edge).
      Attempt plain = Run(from, motion, 0);
      auto progress = [&](const Attempt& t) { return glm::dot(t.position - from, across); };
      if (progress(plain) > progress(a) + kMinMove) a = std::move(plain);
    }
  }
  return {a.position, a.flags, std::move(a.contacts)};
}

ControllerMotion::Attempt ControllerMotion::Run(const engine::Vector3& start,
                                                const engine::Vector3& motion, float step) {
  Attempt a;
  a.position = start;
  float rise = std::max(motion.y, 0.0f);
  float lifted = 0;
  if (rise + step > kMinMove) {
    Slide(a, {0, rise + step, 0}, Pass::Up, rise > 0);
    lifted = a.position.y - start.y;
  }
  // A ceiling cuts the step first: what was climbed of it comes down again below.
  float stepTaken = std::clamp(lifted, 0.0f, step);
  engine::Vector3 across = Horizontal(motion);
  if (glm::length(across) > kMinMove) Slide(a, across, Pass::Side, false);
  float drop = stepTaken + std::max(-motion.y, 0.0f);
  if (drop > kMinMove) Slide(a, {0, -drop, 0}, Pass::Down, false);
  return a;
}

void ControllerMotion::Slide(Attempt& a, const engine::Vector3& motion, Pass pass, bool rising) {
  engine::Vector3 remaining = motion;
  const engine::Vector3 firstDir = glm::normalize(motion);
  for (int i = 0; i < kMaxSlides; ++i) {
    float len = glm::length(remaining);
    if (len < kMinMove) return;
    engine::Vector3 dir = remaining / len;
    float reach = len + kContactGap;
    WorldImpl::SweepHit hit =
        world_.SweepController(self_, grown_, a.position, a.position + dir * reach);
    if (!hit.hit) {
      a.position += remaining;
      a.moved += len;
      return;
    }
    float travel = std::clamp(hit.fraction * reach - kContactGap, 0.0f, len);
    a.position += dir * travel;
    a.moved += travel;
    engine::Vector3 n = hit.normal;
    if (glm::dot(n, dir) > 0) n = -n;  // facing the capsule
    bool known = std::any_of(a.contacts.begin(), a.contacts.end(),
                             [&](const MotionContact& c) { return c.proxy == hit.proxy; });
    if (!known) a.contacts.push_back({hit.proxy, hit.point, n, dir, a.moved});

    engine::Vector3 rest = dir * (len - travel);
    bool walkable = n.y >= s_.minGroundUp;
    switch (pass) {
      case Pass::Up:
        if (rising) a.flags |= kCollidedAbove;
        return;  // a ceiling ends the climb
      case Pass::Side:
        a.flags |= kCollidedSides;
        if (walkable) {
          remaining = rest - n * glm::dot(rest, n);  // up a walkable slope
        } else {
          // Walls and steep slopes block without lifting: slide along their upright plane.
          engine::Vector3 wall = Horizontal(n);
          float wl = glm::length(wall);
          if (wl < 1e-4f) return;
          wall /= wl;
          remaining = rest - wall * glm::dot(rest, wall);
        }
        break;
      case Pass::Down: {
        a.flags |= kCollidedBelow;
        a.landed = true;
        a.groundPoint = hit.point;
        // Standing on the edge of a step is standing on its top: slopes are judged by the
        // surface, not by the contact's direction.
        a.groundNormal = SurfaceNormal(hit.proxy->geometry, hit.proxy->pose, hit.point, {0, 1, 0},
                                       kEdgeTolerance);
        if (a.groundNormal.y >= s_.minGroundUp) return;  // standing
        remaining = rest - n * glm::dot(rest, n);        // down along a steep slope
        remaining.y = std::min(remaining.y, 0.0f);
        break;
      }
    }
    // Never turn back against the asked direction (that is how corners trap jitter).
    if (glm::dot(remaining, firstDir) <= kMinMove) return;
  }
}

engine::Vector3 ControllerMotion::Recover(engine::Vector3 position) {
  for (int i = 0; i < kMaxRecoveries; ++i) {
    engine::Vector3 push;
    if (!world_.Penetration(self_, grown_, position, push)) break;
    position += push;
  }
  return position;
}

}  // namespace hf::physics::detail
