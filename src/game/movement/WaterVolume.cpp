/*
 * Tracks which movement controllers are inside the water's box and tells them the surface height
 * as physics steps run. Trigger events fill and empty inside_, FixedUpdate reads it, and Validate
 * supplies the box that SurfaceHeight measures.
 */
#include "game/movement/WaterVolume.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/movement/FPSController.h"
#include "physics/BoxCollider.h"

namespace hf {

namespace {
constexpr float kWalkOutAbove = 0.9f;  // the controller's waterLevel offset
}  // namespace

float WaterVolume::SurfaceHeight() const {
  if (!col) return transform().position().y;
  // The box's centre and size are local, so the top is found in local space first: centre y 1 and
  // size y 4 give 3, which becomes 8 in the world for an unrotated, unscaled object at height 5.
  engine::Vector3 top = col->center() + engine::Vector3(0.0f, col->size().y * 0.5f, 0.0f);
  return transform().TransformPoint(top).y;
}

void WaterVolume::FixedUpdate() {
  // Dropping empty references first is what lets the loop below use `c` without a null test.
  std::erase_if(inside_, [](const engine::Ref<FPSController>& c) { return !c; });
  if (inside_.empty()) return;
  float surface = SurfaceHeight();
  for (auto& ref : inside_) {
    FPSController* c = ref.Get();
    if (!c->isActiveAndEnabled()) continue;
    if (c->transform().position().y < surface + kWalkOutAbove) c->PlayerInWater(surface);
  }
}

void WaterVolume::OnTriggerEnter(physics::Collider& other) {
  FPSController* c = other.gameObject().GetComponent<FPSController>();
  if (!c) return;
  // One entry per controller keeps it from being told the surface twice in one step.
  if (std::find(inside_.begin(), inside_.end(), engine::Ref<FPSController>(c)) == inside_.end()) {
    inside_.emplace_back(c);
  }
}

void WaterVolume::OnTriggerExit(physics::Collider& other) {
  FPSController* c = other.gameObject().GetComponent<FPSController>();
  if (!c) return;
  std::erase(inside_, engine::Ref<FPSController>(c));
}

std::string WaterVolume::Validate() {
  col = GetComponent<physics::BoxCollider>();
  if (!col) return "water needs a BoxCollider for its volume";
  engine::Vector3 size = col->size();
  if (!(size.x > 0 && size.y > 0 && size.z > 0)) return "the water's box has no volume";
  col->SetIsTrigger(true);
  return {};
}

}  // namespace hf
