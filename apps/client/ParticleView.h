// Where the particles of a playing particle system are. The engine's systems keep only
// their times (when a play began, how long it emits, how long each particle lives); the
// client gives each kind of effect its look: blood and dirt sprayed along the hit's
// direction and falling, dust puffing out, a grenade's burst, a splash, the flames or
// frost around a player under a buff.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Types.h"

namespace hf::engine {
class GameObject;
}

namespace hf::client {

enum class ParticleKind { Blood, Dirt, Dust, FireBurst, FrostBurst, Splash, Flames, Frost, Smoke };

// The kind of the effect on this object, from its pool or from the object it belongs to.
ParticleKind KindOfEffect(const engine::GameObject& object);

struct ParticleTimes {
  float duration = 1;  // seconds of emission per play
  float lifetime = 1;  // seconds each particle lives
  bool looping = false;
  float age = 0;  // seconds since the play began
};

struct ParticleDot {
  engine::Vector3 position{0};  // in the effect object's space (+z its forward)
  float drop = 0;               // then this far straight down in the world (gravity)
  float size = 0;               // edge of the drawn cube
  engine::Color color;
};

// The particles alive at `times.age`, born evenly over the emission, each placed by its
// own fixed random direction (`seed` keeps one effect's spray the same from frame to frame).
std::vector<ParticleDot> LiveParticles(ParticleKind kind, const ParticleTimes& times,
                                       std::uint32_t seed);

}  // namespace hf::client
