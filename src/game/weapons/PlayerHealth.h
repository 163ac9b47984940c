// The player's hit points. Only the owner's client changes them: damage arrives as the
// remote call TakeDamage from an attacker's client, or locally from a fall, a grenade or
// a burn. The owner streams hp to the other clients, where it only serves to predict the
// health an attacker sees after a hit. At 0 it declares the death of this life once.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "game/core/PlayerType.h"
#include "game/weapons/HitLimits.h"
#include "net/view/NetworkView.h"

namespace hf::engine {
class Animator;
}

namespace hf {

class FPSController;
class PlayerEvents;
class PlayerKnockback;
class PlayerManager;
class PlayerSync;

class PlayerHealth : public engine::Component, public net::StreamObserver {
 public:
  static constexpr std::size_t kStreamValues = 1;  // hp
  float hp = 100;      // never below 0
  float maxHp = 0;     // the health bar's scale while not a human
  bool death = false;  // the death of this life was already declared
  engine::Ref<PlayerEvents> playerEvents;
  engine::Ref<PlayerKnockback> playerKnockback;  // owner only
  engine::Ref<PlayerManager> playerManager;
  engine::Ref<FPSController> fPSController;  // owner only
  engine::Ref<engine::Animator> animator;
  engine::Ref<PlayerSync> playerSync;
  float test = 0.1f;  // the slow-down handed to the movement controller on each hit

  void Awake() override;

  // Remote call and local operation. hitPoint is where the damage came from, direction
  // and impact the push, fromPlayerId the attacker's nickname or a source word
  // ("Grenade", "ground"). A damage that is not a finite number >= 0 is refused, and so
  // is a remote one beyond what the attacker's weapons deal.
  void TakeDamage(float damage, engine::Vector3 hitPoint, engine::Vector3 direction, float impact,
                  std::string fromPlayerId);
  // This player's health after a hit of `damage`, on this client's HUD; on a client
  // that does not own the player, a prediction from the last streamed hp.
  void ShowDamage(float damage);
  void UpdateHpUI();
  void OnPlayerInfection(std::string skin, bool firstInfection);
  void OnPlayerRespawn(PlayerType playerType, std::string skin);

  // The stream: hp.
  void OnSerializeNetworkView(net::SerializeStream& stream, const net::MessageInfo& info) override;

 private:
  bool IsMine() const;
  // A remote TakeDamage from a client whose player could not have dealt it, or with more
  // damage or push than any weapon of the attacker's side carries.
  bool RefuseRemoteAttacker(const std::string& fromPlayerId, float damage, float impact);
  // What one ray of a weapon of `side` can carry, worked out on first use.
  const HitLimits& LimitsFor(PlayerType side);

  std::optional<HitLimits> humanHits_, zombieHits_;
};

}  // namespace hf
