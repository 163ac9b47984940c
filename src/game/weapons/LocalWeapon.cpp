/*
 * Keeps a held weapon's ammunition display, sounds and animator triggers in step. Init must run
 * first, because it fills in the clips, the animator and the audio source that the other methods
 * use. Fire and Reload only start the animation and sound; they change no round count. Progress is
 * read back from the animator's current state, and animation events finish a shotgun reload or a
 * grenade throw.
 */
#include "game/weapons/LocalWeapon.h"

#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Text.h"
#include "game/hud/GameUI.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "game/weapons/WeaponData.h"

namespace hf {

// The reserve starts at one clip's worth, while ammo_in_clip is left as it was.
void LocalWeapon::Init(const WeaponData& data) {
  initialized_ = true;
  fireSound = data.fireSound;
  reloadSound = data.reloadSound;
  drawSound = data.drawSound;
  fireRate = data.fireRate;
  distance = data.distance;
  clipSize = data.clipSize;
  hasAmmo = data.clipSize;
  animator = GetComponent<engine::Animator>();
  engine::Transform* parent = transform().parent();
  // The source sits on the parent object, not on the model; without a parent the weapon is silent,
  // as PlayOnce tests for null.
  audioSource = parent ? parent->gameObject().GetComponent<engine::AudioSource>() : nullptr;
  if (type_weapon == TypeWeapon::Grenade) {
    weaponManager = transform().root().gameObject().GetComponent<PlayerWeaponManager>();
  }
}

void LocalWeapon::PlayOnce(engine::AudioClip* clip) {
  if (audioSource && clip) audioSource->PlayOneShot(clip);
}

void LocalWeapon::Fire() {
  if (type_weapon == TypeWeapon::DualPistols) {
    // Cycles between 1 and 2. From the initial 1 the first shot makes it 2 and fires the right
    // pistol; the next reaches 3, wraps to 1 and fires the left.
    if (++pistol_number > 2) pistol_number = 1;
    if (animator) animator->SetTrigger(pistol_number == 1 ? "ShootLeft" : "ShootRight");
  } else if (animator) {
    animator->SetTrigger("Shoot");
  }
  PlayOnce(fireSound);
}

void LocalWeapon::Reload() {
  if (animator) animator->SetTrigger("Reload");
  if (type_weapon == TypeWeapon::Shotgun) {
    // The animator is told the current count, and the sound is left to OnShotgunReload, which
    // plays it once for each shell.
    if (animator) animator->SetInteger("bullets", ammo_in_clip);
    return;
  }
  PlayOnce(reloadSound);
}

// One call loads one shell: with 3 in the clip it becomes 4, and the animator, the text and the
// sound follow.
void LocalWeapon::OnShotgunReload() {
  ++ammo_in_clip;
  if (animator) animator->SetInteger("bullets", ammo_in_clip);
  UpdateBulletsText();
  PlayOnce(reloadSound);
}

void LocalWeapon::OnGrenadeThrowEnd() {
  // Init looks the manager up for grenades only, so on other weapons this does nothing.
  if (weaponManager) weaponManager->RemoveWeapon(grenade_name);
}

void LocalWeapon::UpdateBulletsText() {
  GameUI* ui = GameUI::Instance->Get();
  if (!ui || !ui->bullets) return;
  if (type_weapon == TypeWeapon::Knife || type_weapon == TypeWeapon::ZombieHands) {
    ui->bullets->text = "";
  } else {
    // Seven rounds show as "7/" and an infinity sign; the reserve count is not displayed.
    ui->bullets->text = std::to_string(ammo_in_clip) + "/\u221e";
  }
}

bool LocalWeapon::Is_Reloading() const {
  if (!animator) return false;
  engine::AnimatorStateInfo state = animator->GetCurrentAnimatorStateInfo(0);
  // A shotgun also matches by tag, so a state with another name can still count as reloading.
  if (type_weapon == TypeWeapon::Shotgun && state.IsTag("Reload")) return true;
  return state.IsName("Reload");
}

bool LocalWeapon::IsDrawing() const {
  return animator && animator->GetCurrentAnimatorStateInfo(0).IsName("Draw");
}

bool LocalWeapon::IsJumping() const {
  return animator && animator->GetCurrentAnimatorStateInfo(0).IsName("Jump");
}

void LocalWeapon::Draw() {
  PlayOnce(drawSound);
}

void LocalWeapon::OnEnable() {
  if (!initialized_) return;  // the model is still being created
  UpdateBulletsText();
  Draw();
}

}  // namespace hf
