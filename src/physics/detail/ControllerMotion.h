// The character controller's collide-and-slide over Bullet sweeps. A move is made of
// three passes, like a person walking: up by the step offset (and any upward motion), then
// across, sliding along what blocks it, then down by the step offset (and any downward
// motion) onto the ground. A step that lands too high or on too steep a surface is taken
// back and the move made again without it. The sweeps use the capsule grown by the skin,
// so the capsule itself keeps `skin` away from surfaces in every direction and a surface
// within the skin counts as touched.
#pragma once

#include <vector>

#include <BulletCollision/CollisionShapes/btCapsuleShape.h>

#include "engine/math/Types.h"

namespace hf::physics::detail {

class WorldImpl;
struct ColliderProxy;

struct MotionSettings {
  float radius = 0.5f;
  float halfHeight = 1;         // half the capsule's overall height
  float skin = 0.08f;           // the gap kept to surfaces; touches within it count
  float stepOffset = 0.3f;      // the highest step climbed
  float minGroundUp = 0.7071f;  // the cosine of the slope limit: flatter ground is walkable
};

struct MotionContact {
  ColliderProxy* proxy = nullptr;
  engine::Vector3 point{0};
  engine::Vector3 normal{0};
  engine::Vector3 direction{0};
  float moveLength = 0;
};

struct MotionResult {
  engine::Vector3 position{0};          // the capsule's centre after the move
  unsigned flags = 0;                   // CollisionFlags
  std::vector<MotionContact> contacts;  // one per collider, in the order first touched
};

class ControllerMotion {
 public:
  ControllerMotion(WorldImpl& world, ColliderProxy& self, const MotionSettings& settings);

  // `start` is the capsule's centre; steps are only taken by a controller that was grounded.
  MotionResult Move(const engine::Vector3& start, const engine::Vector3& motion, bool wasGrounded);

 private:
  enum class Pass { Up, Side, Down };
  struct Attempt {
    engine::Vector3 position{0};
    unsigned flags = 0;
    std::vector<MotionContact> contacts;
    float moved = 0;
    bool landed = false;
    engine::Vector3 groundPoint{0};
    engine::Vector3 groundNormal{0};
  };

  Attempt Run(const engine::Vector3& start, const engine::Vector3& motion, float step);
  void Slide(Attempt& a, const engine::Vector3& motion, Pass pass, bool rising);
  engine::Vector3 Recover(engine::Vector3 position);

  WorldImpl& world_;
  ColliderProxy& self_;
  MotionSettings s_;
  btCapsuleShape grown_;
};

}  // namespace hf::physics::detail
