/*
 * Launches a grenade and makes it explode once, on a touch or when its fuse runs out, whichever
 * comes first. Setup starts both the flight and the fuse, and the exploded flag stops the later of
 * the two triggers. Explode first gathers the zombies in range, then raises the report, and only
 * then deals damage and buffs.
 */
#include "game/weapons/Grenade.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"
#include "game/weapons/PlayerBuff.h"
#include "game/weapons/PlayerHealth.h"
#include "physics/Collider.h"
#include "physics/Physics.h"

namespace hf {

void Grenade::Awake() {
  if (!audioSource) audioSource = GetComponent<engine::AudioSource>();
  if (!rigidbody) rigidbody = GetComponent<physics::Rigidbody>();
}

void Grenade::Setup(std::string playerId) {
  fromPlayerId = std::move(playerId);
  if (physics::Rigidbody* body = rigidbody.Get()) {
    body->AddForce(transform().forward() * force, physics::ForceMode::Impulse);
  } else {
    app().log().Error("Grenade '" + name() + "' has no physics body to launch");
  }
  // Started even when there is no body to launch, so such a grenade still goes off.
  StartCoroutine(Fuse());
}

engine::Routine Grenade::Fuse() {
  co_await engine::Wait(lifeTime);
  // The object outlives its explosion by lifeTime, so the fuse still wakes after a touch: with 3
  // seconds, one touched at 1 goes at 4, and the fuse ends at 3.
  if (!exploded) Explode();
}

void Grenade::OnTriggerEnter(physics::Collider& other) {
  if (exploded) return;
  // Humans, the thrower among them, never set a grenade off.
  if (other.transform().root().gameObject().tag() == "Human") return;
  Explode();
}

void Grenade::Explode() {
  exploded = true;
  if (physics::Rigidbody* body = rigidbody.Get()) body->SetIsKinematic(true);
  if (engine::ParticleSystem* particle = explosionParticle.Get()) {
    // Undoes the rotation the effect took from the tumbling grenade.
    particle->transform().SetRotation(engine::IdentityRotation());
    particle->Play();
  }
  if (engine::AudioSource* audio = audioSource.Get()) audio->Play();
  if (engine::GameObject* model = visualModel.Get()) model->SetActive(false);

  const engine::Vector3 center = transform().position();
  // A player carries more than one collider on its root (its character shape and its box);
  // each zombie is hit once whichever of them the search finds first.
  std::vector<engine::GameObject*> struck;
  ExplosionReport report{name(), fromPlayerId, center, {}};
  for (physics::Collider* collider : physics::Physics::OverlapSphere(center, radius, layerMask)) {
    engine::GameObject& object = collider->gameObject();
    if (object.tag() != "Zombie") continue;
    if (std::find(struck.begin(), struck.end(), &object) != struck.end()) continue;
    struck.push_back(&object);
    report.victims.push_back(object.name());
  }
  OnExplosionReport->Invoke(report);
  for (engine::GameObject* object : struck) {
    engine::Vector3 flat = object->transform().position();
    // Levelled with the centre so the push is horizontal: centre (0, 1, 0) and a zombie at (3, 0,
    // 4) give (3, 0, 4), length 5, direction (0.6, 0, 0.8).
    flat.y = center.y;
    engine::Vector3 direction = flat - center;
    const float length = engine::math::Length(direction);
    // A zombie directly above or below the centre has no horizontal direction, so it gets a zero
    // vector instead of a division by zero.
    direction = length > 1e-6f ? direction / length : engine::Vector3(0);
    if (PlayerHealth* health = object->GetComponent<PlayerHealth>()) {
      health->TakeDamage(damage, center, direction, impact, fromPlayerId);
    }
    if (PlayerBuff* buff = object->GetComponent<PlayerBuff>())
      buff->SetBuff(buffName, fromPlayerId);
  }
  app().Destroy(&gameObject(), lifeTime);
}

}  // namespace hf
