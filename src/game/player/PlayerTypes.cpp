/*
 * Tells the type registry which player components and assets exist, which of their members can be
 * filled in as named fields and which methods other clients can call. The strings are the link to
 * the outside: a remote call finds its method by the name passed to NetworkView::Call, so renaming
 * one means changing both places.
 */
#include "engine/animation/AnimatorController.h"
#include "engine/animation/Avatar.h"
#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/player/PlayerSkin.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "game/hud/StatsBar.h"
#include "game/movement/CameraShaker.h"
#include "game/movement/FPSController.h"
#include "game/netsync/PlayerSync.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/PlayerKnockback.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/UseLadder.h"
#include "physics/BoxCollider.h"
#include "physics/CharacterController.h"
#include "game/player/SkinData.h"
#include "game/player/SkinDatabase.h"

namespace hf {

void RegisterPlayerTypes(engine::TypeRegistry& registry) {
  // The names are those of the sending methods, but they are bound to the Received forms. Bound to
  // the senders, a relayed event would be raised without the owner check.
  registry.AddComponent<PlayerEvents>("PlayerEvents")
      .RemoteCall("OnPlayerRespawnSendNetwork", &PlayerEvents::OnPlayerRespawnReceived)
      .RemoteCall("OnPlayerDeathSendNetwork", &PlayerEvents::OnPlayerDeathReceived);
  // playerType and cameraStartPosition are left out because Awake works them out. Infection is
  // bound directly, as it checks its sender itself through DecideInfection.
  registry.AddComponent<PlayerManager>("PlayerManager")
      .Field("localScripts", &PlayerManager::localScripts)
      .Field("mouseLooks", &PlayerManager::mouseLooks)
      .Field("mouseLookCustom", &PlayerManager::mouseLookCustom)
      .Field("cameraHands", &PlayerManager::cameraHands)
      .Field("statsBar", &PlayerManager::statsBar)
      .Field("characterController", &PlayerManager::characterController)
      .Field("boxCollider", &PlayerManager::boxCollider)
      .Field("audioSource", &PlayerManager::audioSource)
      .Field("animator", &PlayerManager::animator)
      .Field("fpsController", &PlayerManager::fpsController)
      .Field("useLadder", &PlayerManager::useLadder)
      .Field("playerCamera", &PlayerManager::playerCamera)
      .Field("playerEvents", &PlayerManager::playerEvents)
      .Field("playerKnockback", &PlayerManager::playerKnockback)
      .Field("playerSync", &PlayerManager::playerSync)
      .Field("playerHealth", &PlayerManager::playerHealth)
      .Field("playerSkin", &PlayerManager::playerSkin)
      .Field("playerWeaponManager", &PlayerManager::playerWeaponManager)
      .Field("cameraShaker", &PlayerManager::cameraShaker)
      .RemoteCall("Infection", &PlayerManager::Infection);
  // Parts of the player that the root refers to before their own behaviour exists.
  registry.AddComponent<PlayerHealth>("PlayerHealth")
      .Field("hp", &PlayerHealth::hp)
      .Field("maxHp", &PlayerHealth::maxHp)
      .Field("test", &PlayerHealth::test)
      .RemoteCall("TakeDamage", &PlayerHealth::TakeDamage);
  registry.AddComponent<PlayerKnockback>("PlayerKnockback")
      .Field("speed", &PlayerKnockback::speed)
      .Field("mass", &PlayerKnockback::mass);
  // Only settings and transforms are listed; the streamed flags and smoothed values are running
  // state.
  registry.AddComponent<PlayerSync>("PlayerSync")
      .Field("lookPoint", &PlayerSync::lookPoint)
      .Field("correctedBoneRotation", &PlayerSync::correctedBoneRotation)
      .Field("lerpAnimatorTime", &PlayerSync::lerpAnimatorTime)
      .Field("spineBone", &PlayerSync::spineBone);
  // Has no fields to fill in, but is still registered under its name like the others.
  registry.AddComponent<CameraShaker>("CameraShaker");
  // The plain pointers to manager, animator and events are not fields, nor are the maps of skins
  // and hit boxes.
  registry.AddComponent<PlayerSkin>("PlayerSkin")
      .Field("skinRoot", &PlayerSkin::skinRoot)
      .Field("networkWeaponRoot", &PlayerSkin::networkWeaponRoot);
  // Holds what differs from skin to skin: the weapon hand, the spine and the animation set.
  registry.AddComponent<SkinData>("SkinData")
      .Field("weaponRootHand", &SkinData::weaponRootHand)
      .Field("spineRoot", &SkinData::spineRoot)
      .Field("animatorController", &SkinData::animatorController)
      .Field("avatar", &SkinData::avatar);
  // Registered as an asset, not a component: it is data with one list of skins for each side and
  // sits on no object.
  registry.AddAsset<SkinDatabase>("SkinDatabase")
      .Field("playerSkins", &SkinDatabase::playerSkins)
      .Field("zombieSkins", &SkinDatabase::zombieSkins);
}

}  // namespace hf
