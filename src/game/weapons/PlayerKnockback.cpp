#include "game/weapons/PlayerKnockback.h"

#include "engine/math/MathUtil.h"
#include "physics/CharacterController.h"

namespace hf {

namespace math = engine::math;

void PlayerKnockback::Awake() {
  if (!character) character = GetComponent<physics::CharacterController>();
}

void PlayerKnockback::Update() {
  if (freeze) return;
  physics::CharacterController* c = character.Get();
  if (c && !c->inWorld()) {
    // A body without its controller (a dead player's, until the respawn) is not pushed;
    // the push of the killing hit ends with the life, and the next life starts at rest.
    impact = engine::Vector3(0.0f);
    return;
  }
  if (c && math::Length(impact) > 0.2f) c->Move(impact / 100.0f);
  impact = math::MoveTowards(impact, engine::Vector3(0.0f), speed);
}

void PlayerKnockback::AddImpact(engine::Vector3 dir, float force) {
  if (freeze) return;
  // Normalising leaves the size to force and mass: force 30 at mass 3 adds 10.
  dir = math::Normalized(dir);
  if (dir.y < 0) dir.y = -dir.y;
  impact += dir * force / mass;
}

void PlayerKnockback::SetFreeze(bool value) {
  freeze = value;
  impact = engine::Vector3(0.0f);
}

}  // namespace hf
