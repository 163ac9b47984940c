// The root component of a skin template: the bones and animator data of that body.
// A skin's name is the name of its template.
#pragma once

#include "engine/core/Component.h"
#include "engine/data/TransformRef.h"

namespace hf::engine {
class AnimatorController;
class Avatar;
}  // namespace hf::engine

namespace hf {

class SkinData : public engine::Component {
 public:
  engine::TransformRef weaponRootHand;
  engine::TransformRef spineRoot;
  engine::AnimatorController* animatorController = nullptr;
  engine::Avatar* avatar = nullptr;
};

}  // namespace hf
