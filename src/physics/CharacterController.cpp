/*
 * Moves an upright capsule on request and reports what it touched. Move syncs the physics world,
 * has ControllerMotion work out the path from the capsule's current pose, writes the result to the
 * transform and the proxy, and then stores flags and velocity before telling the object's
 * components. The stored flags are the grounded state the next Move starts from, so each completed
 * call influences the following one.
 */
#include "physics/CharacterController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/App.h"
#include "engine/math/MathUtil.h"
#include "physics/ControllerColliderHit.h"
#include "physics/PhysicsWorld.h"
#include "physics/detail/ControllerMotion.h"
#include "physics/detail/Delivery.h"
#include "physics/detail/Describe.h"
#include "physics/detail/WorldImpl.h"

namespace hf::physics {

void CharacterController::SetHeight(float height) {
  height_ = height;
  ShapeChanged();
}

void CharacterController::SetRadius(float radius) {
  radius_ = radius;
  ShapeChanged();
}

void CharacterController::SetSlopeLimit(float degrees) {
  slopeLimit_ = degrees;
  ShapeChanged();
}

void CharacterController::SetStepOffset(float offset) {
  stepOffset_ = offset;
  ShapeChanged();
}

void CharacterController::SetSkinWidth(float width) {
  skinWidth_ = width;
  ShapeChanged();
}

ShapeGeometry CharacterController::Geometry(const engine::Vector3& absScale) const {
  ShapeGeometry g;
  g.kind = ShapeGeometry::Kind::Capsule;
  g.axis = 1;
  // With the default sizes, scale (1, 2, 3) gives radius 0.5 * 3 = 1.5 and half segment 2 * 2 *
  // 0.5 - 1.5 = 0.5.
  g.radius = radius_ * std::max(absScale.x, absScale.z);
  g.halfSegment = std::max(0.0f, height_ * absScale.y * 0.5f - g.radius);
  return g;
}

std::string CharacterController::Problem() const {
  using detail::Describe;
  if (!std::isfinite(radius_) || radius_ <= 0)
    return "radius " + Describe(radius_) + " must be above zero";
  if (!std::isfinite(height_) || height_ < 0)
    return "height " + Describe(height_) + " must not be negative";
  if (!std::isfinite(skinWidth_) || skinWidth_ <= 0) {
    return "skin width " + Describe(skinWidth_) + " must be above zero";
  }
  if (!std::isfinite(stepOffset_) || stepOffset_ < 0) {
    return "step offset " + Describe(stepOffset_) + " must not be negative";
  }
  // The cosine taken in Move falls steadily from 0 to 180 degrees, so each limit in this range
  // maps to its own threshold.
  if (!std::isfinite(slopeLimit_) || slopeLimit_ < 0 || slopeLimit_ > 180) {
    return "slope limit " + Describe(slopeLimit_) + " must be from 0 to 180 degrees";
  }
  return {};
}

// Only the rotation is dropped: the centre still goes through the object's transform, so an
// off-centre capsule swings around as the object turns.
ShapePose CharacterController::PoseFor(const engine::Transform& t) const {
  // The capsule stays upright whichever way the object turns.
  return {t.TransformPoint(center()), engine::IdentityRotation()};
}

CollisionFlags CharacterController::Move(const engine::Vector3& motion) {
  // This early return and the next leave `flags_` and `velocity_` as the last completed Move set
  // them.
  if (!IsFinite(motion)) {
    app().log().Error("CharacterController.Move on '" + gameObject().name() + "': motion " +
                      detail::Describe(motion) + " is not finite; it does not move");
    return kCollisionNone;
  }
  // Also guards the dereferences of the world and the proxy below, which are null for a collider
  // that has not joined.
  if (!inWorld()) {
    app().log().Error("CharacterController.Move on '" + gameObject().name() +
                      "': the controller is not in the physics world; it does not move");
    return kCollisionNone;
  }
  detail::WorldImpl& impl = world()->impl();
  // Must precede reading the proxy, whose pose and geometry are the starting point of the motion.
  impl.Sync();
  detail::ColliderProxy& self = *proxy();
  engine::Vector3 start = self.pose.position;
  // The motion works on the capsule's centre, the transform on the object's origin. With the
  // origin at y 0 and the centre at 1, a result of 1.5 puts the origin at 0.5.
  engine::Vector3 offset = start - transform().position();

  detail::MotionSettings settings;
  settings.radius = self.geometry.radius;
  // Includes the round cap: 0.5 + 0.5 = 1 for the default sizes at scale 1.
  settings.halfHeight = self.geometry.halfSegment + self.geometry.radius;
  settings.skin = skinWidth_;
  settings.stepOffset = stepOffset_;
  // The upward part of a unit normal on ground at the limit, about 0.707 for 45 degrees.
  settings.minGroundUp = std::cos(slopeLimit_ * engine::math::kDeg2Rad);
  detail::MotionResult result =
      detail::ControllerMotion(impl, self, settings).Move(start, motion, isGrounded());

  transform().SetPosition(result.position - offset);
  // Brings the proxy in line with the new transform before any handler runs.
  impl.UpdatePose(self);
  auto flags = static_cast<CollisionFlags>(result.flags);
  flags_ = flags;
  float dt = app().clock().deltaTime();
  // Uses the distance really covered, not the one asked for: 0.1 units in 0.02 s is 5 units per
  // second. A zero frame time gives zero instead of a division by zero.
  velocity_ = dt > 0 ? (result.position - start) / dt : engine::Vector3(0);

  // Contacts are copied out first because they point at proxies, which a handler could remove by
  // changing colliders.
  std::vector<ControllerColliderHit> hits;
  hits.reserve(result.contacts.size());
  for (const detail::MotionContact& c : result.contacts) {
    ControllerColliderHit h;
    h.controller = this;
    h.collider = c.proxy->collider;
    h.point = c.point;
    h.normal = c.normal;
    h.moveDirection = c.direction;
    h.moveLength = c.moveLength;
    hits.push_back(h);
  }
  // Reported after the move is complete, so a handler may move or query freely.
  engine::Ref<engine::GameObject> object = &gameObject();
  for (const ControllerColliderHit& h : hits) {
    detail::SendToComponents(object, [&h](engine::Component& comp) {
      // Tested again for each component, since an earlier handler may have destroyed the collider.
      if (!h.collider) return false;
      comp.OnControllerColliderHit(h);
      return true;
    });
  }
  return flags;
}

}  // namespace hf::physics
