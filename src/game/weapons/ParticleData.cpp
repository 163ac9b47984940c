/*
 * Looks up templates with a bounds check; a negative kind converts to a huge index and gives null.
 */
#include "game/weapons/ParticleData.h"

namespace hf {

const engine::Template* ParticleData::GetParticle(ParticleType type) const {
  auto index = static_cast<std::size_t>(type);
  return index < particles.size() ? particles[index] : nullptr;
}

}  // namespace hf
