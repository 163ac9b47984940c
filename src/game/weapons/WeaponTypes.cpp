/*
 * Describes the weapon code's types to a type registry. Types and their listed members are bound
 * to strings, so data can set fields and callers can reach methods without knowing the C++ class.
 * Methods are registered by kind (routine, message, animation event, remote call), and the kind
 * matters: RoomClient asks for remote calls alone when it runs a call from the network. Members
 * left out of a chain, such as WeaponSlotElement::OnSelect, are set by code at run time.
 */
#include "engine/audio/AudioClip.h"
#include "engine/data/TypeRegistry.h"
#include "engine/ui/Sprite.h"
#include "game/GameTypes.h"
#include "game/weapons/DestructibleObjects.h"
#include "game/weapons/DestructibleObjectsManager.h"
#include "game/weapons/Grenade.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/PlayerBuff.h"
#include "game/weapons/ParticleData.h"
#include "game/weapons/ParticleManager.h"
#include "game/weapons/ParticleReturnToPool.h"
#include "game/weapons/ParticleType.h"
#include "game/weapons/WeaponSelection.h"
#include "game/weapons/WeaponSlotElement.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/NetworkWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/PlayerRayInfo.h"
#include "game/weapons/WeaponData.h"
#include "game/weapons/WeaponDatabase.h"

namespace hf {

// The strings are a contract with whatever names these types and members from outside C++.
// Renaming a C++ member leaves its string as it was, while changing a string cuts off whoever
// still uses the old one.
void RegisterWeaponTypes(engine::TypeRegistry& registry) {
  registry.AddComponent<HitBox>("HitBox").Field("multiplier", &HitBox::multiplier);

  // Hit effects and the weapon slot bar.
  registry.AddEnum<ParticleType>(
      {{"HitDirt", ParticleType::HitDirt}, {"Blood", ParticleType::Blood}});
  registry.AddAsset<ParticleData>("ParticleData").Field("particles", &ParticleData::particles);
  registry.AddComponent<ParticleManager>("ParticleManager")
      .Field("particleData", &ParticleManager::particleData);
  registry.AddComponent<ParticleReturnToPool>("ParticleReturnToPool")
      .Field("particleType", &ParticleReturnToPool::particleType)
      .RoutineMethod("CheckIfAlive", &ParticleReturnToPool::CheckIfAlive);
  // It has no fields to set: Awake loads slotTemplate, takes weaponDatabase from the match
  // controller and empties the slot list.
  registry.AddComponent<WeaponSelection>("WeaponSelection");
  // WeaponSelection::AddWeapon looks for this component on the object it makes from the template
  // of the same name, and destroys the object if it is not there. Setup tests icon and iconName
  // before writing to them, so a slot lacking either still works.
  registry.AddComponent<WeaponSlotElement>("WeaponSlotElement")
      .Field("icon", &WeaponSlotElement::icon)
      .Field("iconName", &WeaponSlotElement::iconName)
      .Message("OnClick", &WeaponSlotElement::OnClick);

  // Weapon definitions and the first-person and third-person models.
  registry.AddEnum<TypeWeapon>({{"Knife", TypeWeapon::Knife},
                                {"Rifle", TypeWeapon::Rifle},
                                {"Pistol", TypeWeapon::Pistol},
                                {"Shotgun", TypeWeapon::Shotgun},
                                {"DualPistols", TypeWeapon::DualPistols},
                                {"Grenade", TypeWeapon::Grenade},
                                {"ZombieHands", TypeWeapon::ZombieHands}});
  // A field the asset leaves out keeps its starting value. For the two templates, fireRate,
  // distance, clipSize and animatorWeaponNumber, that value makes WeaponData::Problem refuse the
  // weapon. The three sounds and the icon are not checked there, so code that uses them has to
  // expect null.
  registry.AddAsset<WeaponData>("WeaponData")
      .Field("localWeapon", &WeaponData::localWeapon)
      .Field("networkWeapon", &WeaponData::networkWeapon)
      .Field("fireSound", &WeaponData::fireSound)
      .Field("reloadSound", &WeaponData::reloadSound)
      .Field("drawSound", &WeaponData::drawSound)
      .Field("fireRate", &WeaponData::fireRate)
      .Field("distance", &WeaponData::distance)
      .Field("clipSize", &WeaponData::clipSize)
      .Field("icon", &WeaponData::icon)
      .Field("animatorWeaponNumber", &WeaponData::animatorWeaponNumber);
  // The order of the entries counts, because lookups return the first one whose name matches.
  registry.AddAsset<WeaponDatabase>("WeaponDatabase")
      .Field("humanWeapons", &WeaponDatabase::humanWeapons)
      .Field("zombieWeapons", &WeaponDatabase::zombieWeapons);
  registry.AddComponent<LocalWeapon>("LocalWeapon")
      .Field("type_weapon", &LocalWeapon::type_weapon)
      .Field("hasAmmo", &LocalWeapon::hasAmmo)
      .Field("ammo_in_clip", &LocalWeapon::ammo_in_clip)
      .Field("damage", &LocalWeapon::damage)
      .Field("shake", &LocalWeapon::shake)
      .Field("shakeIntense", &LocalWeapon::shakeIntense)
      .Field("baseSpread", &LocalWeapon::baseSpread)
      .Field("maxSpread", &LocalWeapon::maxSpread)
      .Field("spreadPerSecond", &LocalWeapon::spreadPerSecond)
      .Field("decreaseSpreadPerSec", &LocalWeapon::decreaseSpreadPerSec)
      .Field("fraction", &LocalWeapon::fraction)
      .Field("impact", &LocalWeapon::impact)
      .Field("grenade_name", &LocalWeapon::grenade_name)
      .Field("muzzleFlashPoint", &LocalWeapon::muzzleFlashPoint)
      .Field("speedModifyFactor", &LocalWeapon::speedModifyFactor)
      .AnimationEvent("OnGrenadeThrowEnd", &LocalWeapon::OnGrenadeThrowEnd)
      .AnimationEvent("OnShotgunReload", &LocalWeapon::OnShotgunReload);
  registry.AddComponent<NetworkWeapon>("NetworkWeapon")
      .Field("muzzleFlashPoint", &NetworkWeapon::muzzleFlashPoint);
  // ThrowGrenadeRpc needs the remote-call kind: RoomClient sends a method's name over the network
  // and the receiver looks it up among its own remote calls. Clients that register different
  // strings cannot run each other's calls.
  registry.AddComponent<PlayerWeaponManager>("PlayerWeaponManager")
      .Field("networkWeaponRoot", &PlayerWeaponManager::networkWeaponRoot)
      .Field("localWeaponRoot", &PlayerWeaponManager::localWeaponRoot)
      .Field("muzzle", &PlayerWeaponManager::muzzle)
      .Field("muzzleFlash", &PlayerWeaponManager::muzzleFlash)
      .Field("hitMaskZombie", &PlayerWeaponManager::hitMaskZombie)
      .Field("hitMaskHuman", &PlayerWeaponManager::hitMaskHuman)
      .Field("localWeaponLayer", &PlayerWeaponManager::localWeaponLayer)
      .RemoteCall("ThrowGrenadeRpc", &PlayerWeaponManager::ThrowGrenadeRpc)
      .AnimationEvent("OnReloadNetworkWeapon", &PlayerWeaponManager::OnReloadNetworkWeapon)
      .AnimationEvent("OnFireNetworkWeapon", &PlayerWeaponManager::OnFireNetworkWeapon)
      .Message("OnSelectWeapon", &PlayerWeaponManager::OnSelectWeapon);

  // The aim target label.
  registry.AddComponent<PlayerRayInfo>("PlayerRayInfo")
      .Field("mask", &PlayerRayInfo::mask)
      .Field("camera", &PlayerRayInfo::camera);

  // Grenades, the buffs they put on players, and breakable scenery.
  registry.AddEnum<Grenade::GrenadeType>({{"FireGrenade", Grenade::GrenadeType::FireGrenade},
                                          {"FreezGrenade", Grenade::GrenadeType::FreezGrenade}});
  // Setup is a message and not a remote call, so a network call of that name does not reach it.
  registry.AddComponent<Grenade>("Grenade")
      .Field("layerMask", &Grenade::layerMask)
      .Field("visualModel", &Grenade::visualModel)
      .Field("explosionParticle", &Grenade::explosionParticle)
      .Field("lifeTime", &Grenade::lifeTime)
      .Field("radius", &Grenade::radius)
      .Field("damage", &Grenade::damage)
      .Field("impact", &Grenade::impact)
      .Field("force", &Grenade::force)
      .Field("buffName", &Grenade::buffName)
      .Message("Setup", &Grenade::Setup);
  registry.AddStruct<PlayerBuff::Buff>("Buff")
      .Field("name", &PlayerBuff::Buff::name)
      .Field("time", &PlayerBuff::Buff::time)
      .Field("freeze", &PlayerBuff::Buff::freeze)
      .Field("fire", &PlayerBuff::Buff::fire)
      .Field("damage", &PlayerBuff::Buff::damage)
      .Field("damageDelay", &PlayerBuff::Buff::damageDelay)
      .Field("particle", &PlayerBuff::Buff::particle);
  registry.AddComponent<PlayerBuff>("PlayerBuff").Field("buffs", &PlayerBuff::buffs);
  // Both methods can be named in a network call on the object's view. The "Destroy" here is this
  // component's own method; it is separate from RoomClient::Destroy, which removes a network
  // object.
  registry.AddComponent<DestructibleObjects>("DestructibleObjects")
      .Field("object_collider", &DestructibleObjects::object_collider)
      .Field("sound_of_destruction", &DestructibleObjects::sound_of_destruction)
      .Field("hp", &DestructibleObjects::hp)
      .Field("meshRenderer", &DestructibleObjects::meshRenderer)
      .RemoteCall("TakeDamage", &DestructibleObjects::TakeDamage)
      .RemoteCall("Destroy", &DestructibleObjects::Destroy);
  registry.AddComponent<DestructibleObjectsManager>("DestructibleObjectsManager");
}

}  // namespace hf
