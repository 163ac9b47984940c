// The hit effect templates, one per ParticleType, in the order of its values.
#pragma once

#include <vector>

#include "engine/data/DataAsset.h"
#include "game/weapons/ParticleType.h"

namespace hf::engine {
class Template;
}

namespace hf {

class ParticleData : public engine::DataAsset {
 public:
  std::vector<const engine::Template*> particles;

  // The template of that kind; null (nothing to show) when the list has no such entry.
  const engine::Template* GetParticle(ParticleType type) const;
};

}  // namespace hf
