// A capsule collider: a cylinder with half-sphere ends, `height` long overall along the
// local axis `direction` (0 x, 1 y, 2 z). A height below twice the radius makes a sphere.
#pragma once

#include "physics/Collider.h"

namespace hf::physics {

class CapsuleCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);
  float height() const { return height_; }
  void SetHeight(float height);
  int direction() const { return direction_; }
  void SetDirection(int axis);

 protected:
  ShapeGeometry Geometry(const engine::Vector3& absScale) const override;
  std::string Problem() const override;
  const char* KindName() const override { return "CapsuleCollider"; }

 private:
  float radius_ = 0.5f;
  float height_ = 2;
  int direction_ = 1;
};

}  // namespace hf::physics
