// A remote player's body as simple shapes: torso, head, two-part arms and legs, posed
// from what the body animator plays (idle breathing, the walk cycle, crouch, jump, the
// fall of a death) and from the look pitch, in the player's own space (feet at the
// origin, +z forward). The skins carry only bones and hit boxes; this is what gives
// them limbs on the screen.
#pragma once

#include <string_view>
#include <vector>

#include "engine/math/Types.h"

namespace hf::client {

enum class BodyMotion { Idle, Walk, Crouch, Jump, Dead, Prone };

// The motion shown for a state of the body animator's base layer; unknown states stand.
BodyMotion MotionOfState(std::string_view stateName);

struct BodyPoseInput {
  BodyMotion motion = BodyMotion::Idle;
  // Plays of the current state so far (the animator's normalized time): the walk cycle's
  // phase, and how far a death has fallen.
  float cycle = 0;
  float lookPitch = 0;  // degrees, positive looking down
  bool zombie = false;  // arms reach forward, no weapon
  bool armed = false;   // a human holding a third-person weapon: arms aim with the look
};

// What a part is made of, for its colour: clothes, trousers or bare skin.
enum class BodyMaterial { Shirt, Trousers, Skin };

struct BodyPart {
  bool sphere = false;  // a unit sphere, otherwise a unit cube centred on the origin
  engine::Matrix4 model{1};
  BodyMaterial material = BodyMaterial::Shirt;
};

struct PosedBody {
  std::vector<BodyPart> parts;
  // Points of the posed body, for name bars, the held weapon and checks.
  engine::Vector3 head{0}, leftFoot{0}, rightFoot{0}, rightHand{0};
  engine::Vector3 aim{0, 0, 1};  // the way the right forearm points
};

PosedBody PoseBody(const BodyPoseInput& input);

// The model matrix of the unit cube stretched from `a` to `b`, `width` across along
// `side` and `depth` across the other way.
engine::Matrix4 SegmentBox(const engine::Vector3& a, const engine::Vector3& b, float width,
                           float depth, const engine::Vector3& side = {1, 0, 0});

}  // namespace hf::client
