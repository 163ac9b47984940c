// Sits on the match camera and switches its bloom effect: on at creation when the
// setting says so (the scene keeps the effect off otherwise), and whenever the bloom
// toggle is switched.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace hf::engine {
class BloomEffect;
}

namespace hf {

class BloomHelper : public engine::Component {
 public:
  engine::Ref<engine::BloomEffect> bloomOptimized;

  void Awake() override;
  void ActiveBloom(bool value);
};

}  // namespace hf
