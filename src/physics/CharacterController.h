// A character controller: an upright capsule that moves only when told to, by Move,
// which collides with the solid colliders of the world (never with its own object or its
// children) and slides along them, climbs steps up to `stepOffset` and slopes up to
// `slopeLimit`, and keeps `skinWidth` away from surfaces. It is a collider too: queries
// hit it, triggers see it enter and leave, and dynamic bodies bump into it. A controller
// whose object is the child of a moving platform rides along with it.
#pragma once

#include <string>

#include "engine/math/Types.h"
#include "physics/Collider.h"

namespace hf::physics {

// Where the last Move touched something, relative to the capsule.
enum CollisionFlags : unsigned {
  kCollisionNone = 0,
  kCollidedSides = 1u << 0,
  kCollidedAbove = 1u << 1,
  kCollidedBelow = 1u << 2,
};

class CharacterController : public Collider {
 public:
  float height() const { return height_; }
  void SetHeight(float height);
  float radius() const { return radius_; }
  void SetRadius(float radius);
  float slopeLimit() const { return slopeLimit_; }  // degrees from level ground
  void SetSlopeLimit(float degrees);
  float stepOffset() const { return stepOffset_; }
  void SetStepOffset(float offset);
  float skinWidth() const { return skinWidth_; }
  void SetSkinWidth(float width);

  // Moves by `motion` (world units) as far as the world allows and reports what it
  // touched to the components of this object (OnControllerColliderHit), once per collider.
  CollisionFlags Move(const engine::Vector3& motion);

  CollisionFlags collisionFlags() const { return flags_; }
  // The last Move touched something below.
  bool isGrounded() const { return (flags_ & kCollidedBelow) != 0; }
  // The distance the last Move covered over the frame time in which it was made.
  const engine::Vector3& velocity() const { return velocity_; }

 protected:
  ShapeGeometry Geometry(const engine::Vector3& absScale) const override;
  std::string Problem() const override;
  const char* KindName() const override { return "CharacterController"; }
  ShapePose PoseFor(const engine::Transform& t) const override;

 private:
  float height_ = 2;
  float radius_ = 0.5f;
  float slopeLimit_ = 45;
  float stepOffset_ = 0.3f;
  float skinWidth_ = 0.08f;
  CollisionFlags flags_ = kCollisionNone;
  engine::Vector3 velocity_{0};
};

}  // namespace hf::physics
