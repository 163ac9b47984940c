/*
 * Registers ParticleSystem under its name and binds its four public settings to data field names,
 * leaving the private clock state out of the data.
 */
#include "engine/particles/ParticleTypes.h"

#include "engine/data/TypeRegistry.h"
#include "engine/particles/ParticleSystem.h"

namespace hf::engine {

void RegisterParticleTypes(TypeRegistry& r) {
  r.AddComponent<ParticleSystem>("ParticleSystem")
      .Field("duration", &ParticleSystem::duration)
      .Field("looping", &ParticleSystem::looping)
      .Field("startLifetime", &ParticleSystem::startLifetime)
      .Field("playOnAwake", &ParticleSystem::playOnAwake);
}

}  // namespace hf::engine
