// Breakable scenery (crates, barrels): a scene object tagged "Destructible" whose network
// view belongs to the master client. The master alone counts the damage shots send it and
// announces the destruction to everyone; the stream carries it to late joiners, who hide
// the object silently. The match brings every object back at the next round.
#pragma once

#include <optional>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "game/player/GameEvent.h"
#include "net/view/NetworkView.h"
#include "physics/BoxCollider.h"

namespace hf {

// A breakable object changed on this App, for the event log: "destroyed" (the master's
// announcement, with its sound), "hidden" (learnt from the stream, silently) or "whole".
struct DestructibleReport {
  std::string object;
  std::string state;
};

class DestructibleObjects : public engine::Component, public net::StreamObserver {
 public:
  static inline engine::AppStatic<GameEvent<DestructibleReport>> OnDestructibleReport;

  engine::Ref<physics::BoxCollider> object_collider;  // the object's own; off when destroyed
  engine::AudioClip* sound_of_destruction = nullptr;  // a shared asset
  float hp = 100;
  float currentHp = 100;  // never below 0
  bool removed = false;
  engine::Ref<engine::AudioSource> audio_source;
  // What shows the object: hidden when destroyed. The engine draws objects, not meshes, so
  // this is the object's visual model (by default the object itself stays active and only
  // loses its collider when no model is set).
  engine::Ref<engine::GameObject> meshRenderer;

  void Awake() override;

  // Remote call to the master client; anywhere else it is ignored. Another client's
  // damage beyond what any weapon deals is refused.
  void TakeDamage(float damage);
  // Remote call from the master client to all.
  void Destroy();
  void InactiveModel();
  void ResetObject();

  // The stream: currentHp, removed.
  void OnSerializeNetworkView(net::SerializeStream& stream, const net::MessageInfo& info) override;

 private:
  // The most one shot of any weapon deals, worked out on first use.
  float DamageLimit();

  std::optional<float> damageLimit_;
};

}  // namespace hf
