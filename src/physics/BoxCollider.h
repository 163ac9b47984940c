// A box collider: `size` along the object's local axes, around `center`.
#pragma once

#include "physics/Collider.h"

namespace hf::physics {

class BoxCollider : public Collider {
 public:
  const engine::Vector3& size() const { return size_; }
  void SetSize(const engine::Vector3& size);

 protected:
  ShapeGeometry Geometry(const engine::Vector3& absScale) const override;
  std::string Problem() const override;
  const char* KindName() const override { return "BoxCollider"; }

 private:
  engine::Vector3 size_{1, 1, 1};
};

}  // namespace hf::physics
