// The weapon manager as the other clients see it: the owner's stream, the third-person
// model in the remote body's hands, and the replay of its shots. A replay only draws: it
// never damages, sends nothing and leaves the crosshair alone; the shooter's own client
// resolved the shot already.
#include <algorithm>
#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeRegistry.h"
#include "engine/math/MathUtil.h"
#include "game/core/NetworkObjectManager.h"
#include "game/match/GameManager.h"
#include "game/netsync/PlayerSync.h"
#include "game/netsync/StreamFaults.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/NetworkWeapon.h"
#include "game/weapons/ParticleManager.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/WeaponData.h"
#include "game/weapons/WeaponDatabase.h"
#include "net/client/Player.h"
#include "net/client/RoomClient.h"
#include "physics/Layers.h"
#include "physics/Physics.h"

namespace hf {
void PlayerWeaponManager::OnSerializeNetworkView(net::SerializeStream& stream,
                                                 const net::MessageInfo& info) {
  if (stream.IsWriting()) {
    engine::Vector3 position = muzzle ? muzzle->position() : transform().position();
    engine::Quaternion rotation = muzzle ? muzzle->rotation() : transform().rotation();
    stream.Serialize(currentLocalWeapon);
    stream.Serialize(reload);
    stream.Serialize(position);
    stream.Serialize(rotation);
    stream.Serialize(syncFire);
    // Every shot since the last write travels as this one flag.
    syncFire = false;
    return;
  }
  // All five values are read before any is used, so that a bad write changes nothing.
  std::string name;
  bool reloading = false;
  engine::Vector3 position(0);
  engine::Quaternion rotation = engine::math::Euler(0, 0, 0);
  bool fired = false;
  stream.Receive(name);
  stream.Receive(reloading);
  stream.Receive(position);
  stream.Receive(rotation);
  stream.Receive(fired);
  if (stream.bad()) {
    StreamFaults::Report(app(), info.senderActor, "weapon stream malformed",
                         "expected a string, a bool, a 3-vector, a quaternion and a bool");
    return;
  }
  if (!engine::math::IsFinite(position) || !engine::math::IsFinite(rotation)) {
    StreamFaults::Report(app(), info.senderActor, "weapon stream out of range",
                         "the muzzle pose is not a number");
    return;
  }
  if (!name.empty() && !(weaponDatabase && weaponDatabase->Find(name))) {
    StreamFaults::Report(app(), info.senderActor, "weapon stream unknown weapon", name);
    return;
  }
  networkReload = reloading;
  if (animator) animator->SetBool("Reload", networkReload);
  if (!name.empty()) ChangeNetworkWeapon(name);
  syncFire = fired;
  if (syncFire && muzzle) {
    muzzle->SetPositionAndRotation(position, rotation);
    SyncFire();
  }
}

void PlayerWeaponManager::ChangeNetworkWeapon(std::string name) {
  if (name == currentNetworkWeapon) return;
  currentNetworkWeapon = name;
  OnNetworkWeaponReport->Invoke(NetworkWeaponReport{LocalNickname(), currentNetworkWeapon});
  // A zombie's body carries no weapon model; the models stay as they were.
  if (playerManager && playerManager->playerType == PlayerType::Zombie) return;
  NetworkWeapon* shown = nullptr;
  for (auto& w : networkWeapons) {
    if (!w) continue;
    w->gameObject().SetActive(false);
    if (!shown && w->gameObject().name() == name) shown = w.Get();
  }
  if (!shown) return;
  if (shown->muzzleFlashPoint && muzzleFlash) {
    muzzleFlash->transform().SetParent(shown->muzzleFlashPoint.Get(), false);
    isMuzzleFlash = true;
  } else {
    isMuzzleFlash = false;
  }
  shown->gameObject().SetActive(true);
  WeaponData* data = GetCurrentNetworkWeaponData();
  if (animator && data)
    animator->SetFloat("WeaponType", static_cast<float>(data->animatorWeaponNumber));
}

WeaponData* PlayerWeaponManager::GetCurrentNetworkWeaponData() const {
  if (!weaponDatabase) return nullptr;
  for (WeaponData* d : weaponDatabase->humanWeapons) {
    if (d && d->name() == currentNetworkWeapon) return d;
  }
  for (WeaponData* d : weaponDatabase->zombieWeapons) {
    if (d && d->name() == currentNetworkWeapon) return d;
  }
  return nullptr;
}

physics::LayerMask PlayerWeaponManager::ReplayMask() const {
  const PlayerType shooter = playerManager ? playerManager->playerType : PlayerType::Spectator;
  physics::LayerMask mask = shooter == PlayerType::Human ? hitMaskHuman : hitMaskZombie;
  // The local player's own body is on a layer of its own; only an enemy's shot may meet it.
  GameManager* gm = GameManager::Instance->Get();
  PlayerManager* local = gm ? gm->localPlayerManager.Get() : nullptr;
  if (local && local->playerType != shooter) {
    mask = mask | physics::LayerMask::Layer(physics::NameToLayer("LocalPlayer"));
  }
  return mask;
}

void PlayerWeaponManager::SyncFire() {
  const float now = app().clock().time();
  if (now <= networkLastFired) return;  // at most one replay a frame
  networkLastFired = now;
  WeaponData* data = GetCurrentNetworkWeaponData();
  if (animator) animator->SetTrigger("Fire");
  if (audioSource && data && data->fireSound) audioSource->PlayOneShot(data->fireSound);
  if (isMuzzleFlash) StartCoroutine(ShowMuzzleFlash());
  ReplayShotReport report{LocalNickname(), currentNetworkWeapon, {}};
  if (!muzzle || !data) {
    OnReplayShotReport->Invoke(report);
    return;
  }
  physics::RaycastHit hit;
  engine::GameObject* object = nullptr;
  if (physics::Physics::Raycast(muzzle->position(), muzzle->forward(), hit, data->distance,
                                ReplayMask(), physics::TriggerInteraction::Ignore)) {
    object = hit.gameObject();
  }
  if (object) {
    engine::GameObject& root = object->transform().root().gameObject();
    const bool body = root.tag() == "Zombie" || root.tag() == "Human";
    if (ParticleManager* particles = ParticleManager::Instance->Get()) {
      particles->InstanceParticle(
          body ? ParticleType::Blood : ParticleType::HitDirt, hit.point,
          engine::math::EulerAngles(engine::math::LookRotation(hit.normal)));
    }
    if (body) {
      NetworkObjectManager* registry = NetworkObjectManager::Instance();
      PlayerManager* struck = registry ? registry->GetPlayer(root.name()) : nullptr;
      if (struck) {
        report.struck = root.name();
        if (struck->playerSync) struck->playerSync->SyncHit();
      }
    }
  }
  OnReplayShotReport->Invoke(report);
}

void PlayerWeaponManager::OnReloadNetworkWeapon() {
  WeaponData* data = GetCurrentNetworkWeaponData();
  if (audioSource && data && data->reloadSound) audioSource->PlayOneShot(data->reloadSound);
}

void PlayerWeaponManager::ThrowGrenadeRpc(std::string grenadeName, engine::Vector3 position,
                                          engine::Vector3 rotation, std::string thrower) {
  WeaponData* data = weaponDatabase ? weaponDatabase->FindHuman(grenadeName) : nullptr;
  if (!data) {
    app().log().Error("ThrowGrenadeRpc from " + thrower + " refused: no weapon " + grenadeName);
    return;
  }
  if (!engine::math::IsFinite(position) || !engine::math::IsFinite(rotation)) {
    app().log().Error("ThrowGrenadeRpc from " + thrower + " refused: its pose is no number");
    return;
  }
  // The thrower's name becomes the attacker of every zombie hit: only the player whose
  // object this is may throw from it, and only in its own name.
  net::RoomClient* client = net::RoomClient::Of(app());
  const net::MessageInfo* message = client ? client->CurrentMessage() : nullptr;
  if (message) {
    auto* view = GetComponent<net::NetworkView>();
    net::Player* owner = view ? view->Owner() : nullptr;
    if (!message->sender || !owner || message->senderActor != owner->actorNumber ||
        owner->nickName != thrower) {
      app().log().Error("ThrowGrenadeRpc from " + thrower +
                        " refused: not sent by the player who throws");
      return;
    }
  }
  // The thrower's own client animates its first-person hands instead of the body.
  if (!IsMine() && animator) animator->SetTrigger("Fire");
  const engine::Template* grenade = app().resources().LoadTemplate(grenadeName);
  if (!grenade) {
    app().log().Error("ThrowGrenadeRpc from " + thrower + ": no template " + grenadeName);
    return;
  }
  engine::GameObject* made = app().Instantiate(*grenade, position, engine::math::Euler(rotation));
  // The grenade launches itself once told who threw it.
  if (made && made->GetComponent("Grenade")) {
    engine::Value from(thrower);
    engine::SendMessage(*made, "Setup", std::span<const engine::Value>(&from, 1), engine::kMessage);
  }
}

}  // namespace hf
