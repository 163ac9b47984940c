// A thrown grenade. Every client creates its own copy from the thrower's remote call and
// flies it as a physics body; it goes off on the first touch of anything but a human, or
// where it is once `lifeTime` seconds have passed since the throw (one that flew off the
// map would fall for ever), and hits every zombie within `radius` with the same damage
// and a buff. The damage is only applied on each victim's own client (PlayerHealth
// decides), so every zombie is hurt once per grenade, while the thrower's copy shows the
// predicted health.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/routines/Routine.h"
#include "game/player/GameEvent.h"
#include "physics/LayerMask.h"
#include "physics/Rigidbody.h"

namespace hf {

// One explosion as this App simulated it, for the simulator's event log.
struct ExplosionReport {
  std::string grenade;  // the grenade's object name ("FireGrenade", "FreezeGrenade")
  std::string thrower;
  engine::Vector3 position{0.0f};
  std::vector<std::string> victims;  // the zombies hit, in the order found
};

class Grenade : public engine::Component {
 public:
  static inline engine::AppStatic<GameEvent<ExplosionReport>> OnExplosionReport;

  enum class GrenadeType { FireGrenade = 0, FreezGrenade = 1 };

  physics::LayerMask layerMask = physics::LayerMask::Everything();  // searched at the explosion
  engine::Ref<engine::GameObject> visualModel;                      // hidden at the explosion
  engine::Ref<engine::ParticleSystem> explosionParticle;
  float lifeTime = 3;  // seconds from the throw to the latest explosion, and from the
                       // explosion until the object goes
  float radius = 8;
  float damage = 100;  // to each zombie in the radius, whatever its distance
  float impact = 100;  // knockback handed with the damage
  float force = 30;    // launch impulse
  std::string buffName;
  engine::Ref<engine::AudioSource> audioSource;
  engine::Ref<physics::Rigidbody> rigidbody;
  bool exploded = false;
  std::string fromPlayerId = "Grenade";

  void Awake() override;
  void OnTriggerEnter(physics::Collider& other) override;

  // Message from ThrowGrenadeRpc: who threw it; launches it along its forward direction.
  void Setup(std::string playerId);
  virtual void Explode();

 private:
  engine::Routine Fuse();
};

}  // namespace hf
