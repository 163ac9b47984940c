// A sphere collider of `radius` around `center`; the object's largest scale axis scales it.
#pragma once

#include "physics/Collider.h"

namespace hf::physics {

class SphereCollider : public Collider {
 public:
  float radius() const { return radius_; }
  void SetRadius(float radius);

 protected:
  ShapeGeometry Geometry(const engine::Vector3& absScale) const override;
  std::string Problem() const override;
  const char* KindName() const override { return "SphereCollider"; }

 private:
  float radius_ = 0.5f;
};

}  // namespace hf::physics
