// The first-person model of a weapon on the owner's client: its ammunition, spread,
// sounds and the animator whose states and events time drawing, reloading and throwing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"

namespace hf::engine {
class Animator;
class AudioClip;
class AudioSource;
}  // namespace hf::engine

namespace hf {

class PlayerWeaponManager;
class WeaponData;

class LocalWeapon : public engine::Component {
 public:
  enum class TypeWeapon : std::int32_t {
    Knife = 0,
    Rifle = 1,
    Pistol = 2,
    Shotgun = 3,
    DualPistols = 4,
    Grenade = 5,
    ZombieHands = 6,
  };

  float fireRate = 0;
  float distance = 0;
  int clipSize = 0;
  TypeWeapon type_weapon = TypeWeapon::Knife;
  int hasAmmo = 0;       // reserve outside the clip
  int ammo_in_clip = 0;  // rounds in the clip
  float damage = 0;
  bool shake = false;
  float shakeIntense = 0.03f;
  float baseSpread = 0.5f;
  float maxSpread = 1.5f;
  float spreadPerSecond = 0.01f;  // added once per frame while firing
  float spread = 0;
  float decreaseSpreadPerSec = 0.5f;  // removed once per frame while not firing
  int fraction = 0;                   // pellets of a shotgun shot
  float impact = 20;
  std::string grenade_name = "null";
  engine::TransformRef muzzleFlashPoint;
  engine::Ref<engine::AudioSource> audioSource;
  float speedModifyFactor = 1;
  double lastFired = 0;  // engine time of the last shot, kept exact over long matches
  int pistol_number = 1;
  engine::Ref<engine::Animator> animator;
  engine::Ref<PlayerWeaponManager> weaponManager;
  engine::AudioClip* fireSound = nullptr;
  engine::AudioClip* reloadSound = nullptr;
  engine::AudioClip* drawSound = nullptr;

  bool CLIP_EMPTY() const { return ammo_in_clip <= 0; }
  bool CLIP_FULL() const { return ammo_in_clip == clipSize; }
  bool hasAmmo_BOOL() const { return hasAmmo > 0; }

  void Init(const WeaponData& data);
  void Fire();
  void Reload();
  void Draw();
  void UpdateBulletsText();
  bool IsDrawing() const;
  bool IsJumping() const;
  bool Is_Reloading() const;

  // Animation events.
  void OnGrenadeThrowEnd();
  void OnShotgunReload();

  void OnEnable() override;

 private:
  bool initialized_ = false;
  void PlayOnce(engine::AudioClip* clip);
};

using TypeWeapon = LocalWeapon::TypeWeapon;

}  // namespace hf
