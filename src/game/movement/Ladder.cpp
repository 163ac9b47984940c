/*
 * Turns the box's height into an upward climb vector at start and, in Validate, prepares the
 * object to serve as a ladder.
 */
#include "game/movement/Ladder.h"

#include "engine/core/GameObject.h"
#include "physics/BoxCollider.h"

namespace hf {

void Ladder::Start() {
  if (!col) col = GetComponent<physics::BoxCollider>();
  // Without a box the climb vector is zero.
  climbDir = engine::Vector3(0.0f, col ? col->size().y : 0.0f, 0.0f);
}

std::string Ladder::Validate() {
  col = GetComponent<physics::BoxCollider>();
  if (!col) return "a ladder needs a BoxCollider for its volume";
  if (!(col->size().y > 0)) return "the ladder's box has no height to climb";
  col->SetIsTrigger(true);
  gameObject().SetTag("Ladder");
  return {};
}

}  // namespace hf
