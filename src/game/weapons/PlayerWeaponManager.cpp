/*
 * Runs one player's weapons, with Awake choosing by network ownership: the owner gets first-person
 * models and input, any other copy gets third-person models. On the owner, Update leads to
 * InputUpdate, which starts and completes reloads and calls CheckFireRayCast; that asks CheckAmmo,
 * casts the rays and passes body hits to DeliverDamage or sends an infection call. The held weapon
 * is stored as a name, currentLocalWeapon, and GetCurrentLocalWeapon finds its model by that name,
 * so the models must exist before a weapon is chosen. The flags reload, attack and syncFire carry
 * state between frames, and the network stream reads reload and syncFire.
 */
#include "game/weapons/PlayerWeaponManager.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/data/Resources.h"
#include "engine/input/Input.h"
#include "engine/math/MathUtil.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/PlayerProperties.h"
#include "game/hud/ContextUIMenu.h"
#include "game/hud/Crosshair.h"
#include "game/hud/CrosshairController.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeData.h"
#include "game/movement/CameraShaker.h"
#include "game/movement/FPSController.h"
#include "game/netsync/PlayerSync.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/NetworkWeapon.h"
#include "game/weapons/ParticleManager.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/WeaponDatabase.h"
#include "game/weapons/WeaponSelection.h"
#include "net/client/Player.h"
#include "net/view/NetworkView.h"
#include "physics/Collider.h"
#include "physics/Layers.h"
#include "physics/Physics.h"

namespace hf {
namespace {

// Both lists serve twice: as the menu's entries and as the names Offered accepts. A name added
// here must also be a human weapon in the database, or choosing it only reopens the menu.
const std::vector<std::string> kFirstWeapons = {"Ak47", "M4A1", "M249", "Tmp", "Xml1014"};
const std::vector<std::string> kSecondWeapons = {"Deagle", "Usp"};

// A shot may follow the last one only when more than `interval` has passed. The clock
// counts whole nanoseconds while the interval is a float quotient, so a frame that lands
// exactly on the interval is kept from firing by a microsecond's margin.
constexpr double kIntervalMargin = 1e-6;

// Null without a game manager or a mode. Callers then give no grenades, let no human damage
// another, and have a zombie's hit infect rather than damage.
GameModeData* Mode() {
  GameManager* gm = GameManager::Instance->Get();
  return gm ? gm->gameMode : nullptr;
}

engine::Vector3 FacingEuler(const engine::Vector3& normal) {
  return engine::math::EulerAngles(engine::math::LookRotation(normal));
}

// Without a particle manager nothing is drawn, and the shot's other consequences go on as usual.
void Particle(ParticleType type, const physics::RaycastHit& hit) {
  if (ParticleManager* particles = ParticleManager::Instance->Get()) {
    particles->InstanceParticle(type, hit.point, FacingEuler(hit.normal));
  }
}

}  // namespace

// An object without a network view counts as not owned: Awake then builds third-person models and
// Update does nothing.
bool PlayerWeaponManager::IsMine() const {
  auto* view = GetComponent<net::NetworkView>();
  return view && view->IsMine();
}

// The object's own name stands in when there is no view or owner. The result names the shooter in
// reports, damage and infection, and ThrowGrenadeRpc compares it with the sending owner's
// nickname.
std::string PlayerWeaponManager::LocalNickname() const {
  auto* view = GetComponent<net::NetworkView>();
  net::Player* owner = view ? view->Owner() : nullptr;
  return owner ? owner->nickName : gameObject().name();
}

void PlayerWeaponManager::Awake() {
  playerManager = GetComponent<PlayerManager>();
  if (PlayerManager* pm = playerManager.Get()) {
    animator = pm->animator;
    audioSource = pm->audioSource;
    playerEvents = pm->playerEvents;
    camera = pm->playerCamera;
  }
  // Must come before either Create call, since both return at once without a database.
  if (GameManager* gm = GameManager::Instance->Get()) weaponDatabase = gm->weaponDatabase;
  if (IsMine()) {
    if (muzzleFlash && muzzleFlash->transform().childCount() > 0) {
      muzzleFlash->transform().GetChild(0)->gameObject().SetLayer(
          physics::NameToLayer("LocalWeapon"));
    }
    // The models come before SetupWeapons, because ChangeLocalWeapon searches them by name. With
    // none created, the knife would be recorded as held but no model would be found to show.
    CreateLocalWeapons();
    if (playerManager && playerManager->playerType == PlayerType::Human) SetupWeapons();
    if (WeaponSelection* slots = WeaponSelection::Instance->Get()) {
      // The callback holds a Ref and tests it on each call instead of capturing a bare pointer, so
      // an event raised when the Ref gives null is ignored.
      engine::Ref<PlayerWeaponManager> self(this);
      slots->OnSelectWeapon += [self](std::string name) {
        if (PlayerWeaponManager* m = self.Get()) m->ChangeLocalWeapon(std::move(name));
      };
    }
  } else {
    CreateNetworkWeapons();
  }
  // Every copy subscribes, owned or not; both handlers test IsMine themselves and do nothing on a
  // remote copy.
  if (playerEvents) {
    engine::Ref<PlayerWeaponManager> self(this);
    playerEvents->OnPlayerInfection += [self](std::string skin, bool first) {
      if (PlayerWeaponManager* m = self.Get()) m->OnPlayerInfection(std::move(skin), first);
    };
    playerEvents->OnPlayerRespawn += [self](PlayerType type, std::string skin) {
      if (PlayerWeaponManager* m = self.Get()) m->OnPlayerRespawn(type, std::move(skin));
    };
  }
}

// Human and zombie weapons go into the same localWeapons list, so changing sides needs no new
// models, only a ChangeLocalWeapon to another name.
void PlayerWeaponManager::CreateLocalWeapons() {
  if (!weaponDatabase) return;
  auto create = [&](const std::vector<WeaponData*>& list) {
    for (WeaponData* data : list) {
      engine::GameObject* model = app().Instantiate(*data->localWeapon, localWeaponRoot.Get());
      if (!model) continue;
      auto* weapon = model->GetComponent<LocalWeapon>();
      if (!weapon) {
        app().log().Error("Weapon " + data->name() +
                          ": its first-person template has no LocalWeapon");
        // The rejected model is already in the scene under localWeaponRoot, so it is destroyed
        // before the loop moves on.
        app().Destroy(model);
        continue;
      }
      // This name is the key GetCurrentLocalWeapon compares with currentLocalWeapon; renaming the
      // object later would make the weapon impossible to find.
      model->SetName(data->name());
      weapon->Init(*data);
      model->SetActive(false);  // shown only while held
      localWeapons.emplace_back(weapon);
    }
  };
  create(weaponDatabase->humanWeapons);
  create(weaponDatabase->zombieWeapons);
}

void PlayerWeaponManager::CreateNetworkWeapons() {
  if (!weaponDatabase) return;
  for (WeaponData* data : weaponDatabase->humanWeapons) {
    engine::GameObject* model = app().Instantiate(*data->networkWeapon, networkWeaponRoot.Get());
    if (!model) continue;
    // ChangeNetworkWeapon picks the model to show by this name, which must equal the name the
    // owner streams.
    model->SetName(data->name());
    if (auto* weapon = model->GetComponent<NetworkWeapon>()) networkWeapons.emplace_back(weapon);
  }
}

// Runs in Awake for a human and again at each human respawn. The player holds the knife while the
// menus lead through the rest: ShowFirstMenu, OnFirstWeapon, ShowSecondMenu, OnSecondWeapon.
void PlayerWeaponManager::SetupWeapons() {
  app().log().Info("SetupWeapons");
  WeaponSelection* slots = WeaponSelection::Instance->Get();
  if (slots) slots->AddWeapon("Knife");
  ChangeLocalWeapon("Knife");
  ShowFirstMenu();
}

void PlayerWeaponManager::ShowFirstMenu() {
  if (ContextUIMenu* menu = ContextUIMenu::Instance->Get()) {
    engine::Ref<PlayerWeaponManager> self(this);
    menu->ShowList("First Weapon", kFirstWeapons, [self](std::string name) {
      if (PlayerWeaponManager* m = self.Get()) m->OnFirstWeapon(std::move(name));
    });
  }
}

void PlayerWeaponManager::ShowSecondMenu() {
  if (ContextUIMenu* menu = ContextUIMenu::Instance->Get()) {
    engine::Ref<PlayerWeaponManager> self(this);
    menu->ShowList("Second Weapon", kSecondWeapons, [self](std::string second) {
      if (PlayerWeaponManager* m = self.Get()) m->OnSecondWeapon(std::move(second));
    });
  }
}

// Accepts a name only when it is both in the given list and known to the database as a human
// weapon. Without a database every choice is refused.
bool PlayerWeaponManager::Offered(const std::vector<std::string>& list, const std::string& name) {
  if (std::find(list.begin(), list.end(), name) != list.end() && weaponDatabase &&
      weaponDatabase->FindHuman(name)) {
    return true;
  }
  // A choice the menu never offered (or a weapon the database refused) changes nothing:
  // the same menu opens again.
  app().log().Error("Loadout: no weapon " + name + " to choose");
  return false;
}

void PlayerWeaponManager::OnFirstWeapon(std::string name) {
  if (!Offered(kFirstWeapons, name)) {
    ShowFirstMenu();
    return;
  }
  if (WeaponSelection* slots = WeaponSelection::Instance->Get()) slots->AddWeapon(name);
  // The primary goes straight into the hands, whereas the secondary and the grenades are only
  // added to the slots and wait to be selected.
  ChangeLocalWeapon(name);
  ShowSecondMenu();
}

void PlayerWeaponManager::OnSecondWeapon(std::string name) {
  if (!Offered(kSecondWeapons, name)) {
    ShowSecondMenu();
    return;
  }
  WeaponSelection* slots = WeaponSelection::Instance->Get();
  if (!slots) return;
  slots->AddWeapon(name);
  GameModeData* mode = Mode();
  if (mode && mode->grenades) {
    slots->AddWeapon("FireGrenade");
    slots->AddWeapon("FreezeGrenade");
  }
}

void PlayerWeaponManager::ChangeLocalWeapon(std::string name) {
  if (name == currentLocalWeapon) return;
  // Drops a reload still waiting for its completion. Otherwise InputUpdate would see the flag with
  // the new weapon not reloading and credit the rounds to that weapon.
  reload = false;
  // Stored before the lookup below, because GetCurrentLocalWeapon searches by this field and not
  // by an argument.
  currentLocalWeapon = name;
  for (auto& w : localWeapons) {
    if (w) w->gameObject().SetActive(false);
  }
  LocalWeapon* weapon = GetCurrentLocalWeapon();
  if (!weapon) {
    app().log().Error("Оружие не найденно: " + name);
    return;
  }
  if (weapon->muzzleFlashPoint && muzzleFlash) {
    muzzleFlash->transform().SetParent(weapon->muzzleFlashPoint.Get(), false);
    isMuzzleFlash = true;
  } else {
    // CheckFireRayCast and SyncFire read this flag, so a weapon without a flash point, such as one
    // that has no barrel, never starts the flash routine.
    isMuzzleFlash = false;
  }
  weapon->spread = weapon->baseSpread;
  weapon->gameObject().SetActive(true);
  if (playerManager && playerManager->fpsController) {
    playerManager->fpsController->speedModifyFactor = weapon->speedModifyFactor;
  }
}

// Returns null when no live model bears the current name, including before the first choice;
// callers have to test for it.
LocalWeapon* PlayerWeaponManager::GetCurrentLocalWeapon() const {
  for (auto& w : localWeapons) {
    if (w && w->gameObject().name() == currentLocalWeapon) return w.Get();
  }
  return nullptr;
}

void PlayerWeaponManager::RemoveWeapon(std::string name) {
  // The knife is taken up first, whichever weapon is removed, so the hands never hold a weapon
  // whose slot is gone.
  ChangeLocalWeapon("Knife");
  if (WeaponSelection* slots = WeaponSelection::Instance->Get()) slots->RemoveWeapon(name);
}

// Only raises needReload; InputUpdate starts the actual reload. When InputUpdate itself makes this
// call, the flag is handled a few lines further on in the same frame.
void PlayerWeaponManager::Reload() {
  if (currentLocalWeapon == "Knife" || currentLocalWeapon == "HunterHands") return;
  LocalWeapon* w = GetCurrentLocalWeapon();
  if (!w) return;
  if (w->type_weapon == TypeWeapon::Knife || w->type_weapon == TypeWeapon::ZombieHands ||
      w->type_weapon == TypeWeapon::Grenade || w->Is_Reloading()) {
    return;
  }
  if (!w->CLIP_FULL()) needReload = true;
}

// Tells whether a shot may go now, and as a side effect starts a reload when the clip is empty and
// reserve ammo remains. For example, a rifle with 0 in the clip and 30 in reserve starts reloading
// and returns false; with 0 in reserve it just returns false.
bool PlayerWeaponManager::CheckAmmo(TypeWeapon type) {
  if (type == TypeWeapon::Knife || type == TypeWeapon::ZombieHands) return true;
  LocalWeapon* w = GetCurrentLocalWeapon();
  if (!w) return false;
  auto startReload = [&] {
    w->Reload();
    reload = true;
  };
  // A shotgun is not held back by a running reload: one round in the clip is enough to fire. The
  // types below must wait until the reload has ended.
  if (type == TypeWeapon::Shotgun) {
    if (!w->CLIP_EMPTY()) return true;
    if (w->hasAmmo <= 0) return false;
    startReload();
    return false;
  }
  if (!w->CLIP_EMPTY() && !w->Is_Reloading()) return true;
  if (w->Is_Reloading()) return false;
  // A grenade is never reloaded from here; once its clip is empty, the throw is simply refused.
  if (type == TypeWeapon::Grenade || w->hasAmmo <= 0) return false;
  startReload();
  return false;
}

void PlayerWeaponManager::Update() {
  if (IsMine()) InputUpdate();
}

void PlayerWeaponManager::InputUpdate() {
  LocalWeapon* w = GetCurrentLocalWeapon();
  if (!w) return;
  // A dead player's hands are hidden until the respawn; it neither fires nor reloads.
  if (playerManager && playerManager->playerHealth && playerManager->playerHealth->death) return;
  engine::Input& input = app().input();
  const double now = app().clock().timeAsDouble();
  // A reload that waits for its completion is still a reload: in the frame its animation
  // ends the clip is not yet full, and a tap then would start it over before the rounds
  // arrive.
  if (input.GetButtonDown("Reload") && !reload && !w->Is_Reloading() && !w->CLIP_FULL()) {
    Reload();
  }
  // attack outlives the shot interval by 0.05 s so that held fire counts as one burst. At a
  // fireRate of 10 the next shot is due after 0.1 s and attack would drop only after 0.15 s, so
  // the spread keeps growing between shots.
  if (attack && now - w->lastFired > 1.0 / w->fireRate + 0.05) attack = false;
  if (needReload) {
    w->Reload();
    needReload = false;
    reload = true;
    // Ends the frame here, so the completion step below is first tested in a later frame and no
    // shot is fired in the one that starts a reload.
    return;
  }
  // The reload has completed when our flag is still set but the weapon no longer reports
  // reloading; only now do the rounds arrive.
  if (reload && !w->Is_Reloading()) {
    int missing = w->clipSize - w->ammo_in_clip;
    // A reserve too small to fill the clip goes in whole: with clipSize 30, 10 in the clip and 15
    // in reserve, 20 are missing, so the clip becomes 25 and the reserve 0.
    if (w->hasAmmo < missing) {
      w->ammo_in_clip += w->hasAmmo;
      w->hasAmmo = 0;
    } else {
      w->hasAmmo = 1000;
      if (w->type_weapon != TypeWeapon::Shotgun) w->ammo_in_clip = w->clipSize;
    }
    w->UpdateBulletsText();
    // Cleared so that one reload delivers its rounds once.
    reload = false;
  }
  if (input.GetButton("Fire")) {
    if (currentLocalWeapon.empty()) return;
    if (now - w->lastFired > 1.0 / w->fireRate + kIntervalMargin) CheckFireRayCast(w->type_weapon);
  }
  if (attack) {
    bool crouching = playerManager && playerManager->fpsController &&
                     playerManager->fpsController->IsCrouching();
    w->spread += crouching ? w->spreadPerSecond / 3 : w->spreadPerSecond;
  } else {
    w->spread -= w->decreaseSpreadPerSec;
  }
  // std::clamp requires its lower bound not to exceed the upper, so each weapon's baseSpread must
  // be at most its maxSpread.
  w->spread = std::clamp(w->spread, w->baseSpread, w->maxSpread);
}

void PlayerWeaponManager::OnPlayerRespawn(PlayerType playerType, std::string) {
  if (playerType != PlayerType::Human || !IsMine()) return;
  // Refills the clip of every model, not just the held one, since the player may pick a different
  // loadout this time. The reserve is left as it is.
  for (auto& w : localWeapons) {
    if (w) w->ammo_in_clip = w->clipSize;
  }
  // The slots are reset before SetupWeapons begins to fill them again.
  if (WeaponSelection* slots = WeaponSelection::Instance->Get()) slots->ResetWeapons();
  SetupWeapons();
}

void PlayerWeaponManager::OnPlayerInfection(std::string, bool) {
  if (!IsMine()) return;
  ChangeLocalWeapon("HunterHands");
  if (WeaponSelection* slots = WeaponSelection::Instance->Get()) slots->ResetWeapons();
  // A loadout menu may still be open at the moment of infection. OnFirstWeapon does not check the
  // player's side, so a late choice would put a human weapon in a zombie's hands.
  if (ContextUIMenu* menu = ContextUIMenu::Instance->Get()) menu->HideList();
}

// ---- Firing ----

engine::Vector3 PlayerWeaponManager::SprayNewDirection() {
  LocalWeapon* w = GetCurrentLocalWeapon();
  if (!w) return engine::Vector3(0, 0, 1);
  float a = app().random().Range(-w->maxSpread, w->maxSpread);
  float b = app().random().Range(-w->maxSpread, w->maxSpread);
  // CheckFireRayCast uses this vector as the muzzle's local Euler angles. The first two components
  // lie within spread times maxSpread either way: a spread of 0.5 and a maxSpread of 2 give values
  // from -1 to 1.
  return engine::Vector3(w->spread * a, w->spread * b, 1);
}

engine::Routine PlayerWeaponManager::ShowMuzzleFlash() {
  if (!muzzleFlash) co_return;
  float roll = static_cast<float>(app().random().Range(0, 359));
  muzzleFlash->transform().SetLocalRotation(engine::math::Euler(0, 0, roll));
  muzzleFlash->SetActive(true);
  co_await engine::Wait(0.04f);
  // Tested again because the flash object may have gone while the routine was waiting.
  if (muzzleFlash) muzzleFlash->SetActive(false);
}

// Fires one shot of the held weapon. The caller has already checked the fire interval; nothing
// here changes unless CheckAmmo agrees, so a refused shot does not restart the interval through
// lastFired.
void PlayerWeaponManager::CheckFireRayCast(TypeWeapon type) {
  LocalWeapon* w = GetCurrentLocalWeapon();
  if (!w || !CheckAmmo(type)) return;
  attack = true;
  // The next stream write carries this flag to the other clients, which replay the shot in
  // SyncFire.
  syncFire = true;
  w->Fire();
  if (Crosshair* crosshair = Crosshair::Instance()) crosshair->OnFire();
  w->lastFired = app().clock().timeAsDouble();
  if (w->shake && playerManager && playerManager->cameraShaker) {
    playerManager->cameraShaker->Shake(0.25f, 0.03f, false);
  }
  if (isMuzzleFlash) StartCoroutine(ShowMuzzleFlash());
  const std::string me = LocalNickname();
  auto* view = GetComponent<net::NetworkView>();

  if (type == TypeWeapon::Grenade) {
    engine::Transform* eye = camera ? &camera->transform() : &transform();
    if (view) {
      // The throw creates no grenade here: ThrowGrenadeRpc does so on each client that receives
      // the call, starting from the eye's pose rather than the muzzle's.
      view->Call("ThrowGrenadeRpc", net::RpcTarget::All, w->grenade_name, eye->position(),
                 engine::math::EulerAngles(eye->rotation()), me);
    }
    // The grenade is paid for here because the return below skips the decrement at the end of the
    // method.
    --w->ammo_in_clip;
    w->UpdateBulletsText();
    OnShotReport->Invoke(ShotReport{me, currentLocalWeapon, 0});
    return;
  }

  const int pellets = type == TypeWeapon::Shotgun ? w->fraction : 1;
  // Reported before any ray is cast, so observers get the shot ahead of its hits. A negative
  // fraction is reported as 0 and casts no rays.
  OnShotReport->Invoke(ShotReport{me, currentLocalWeapon, std::max(pellets, 0)});
  GameModeData* mode = Mode();
  const bool humanDamageHuman = mode && mode->humanDamageHuman;
  net::Player* owner = view ? view->Owner() : nullptr;
  // The ray mask follows the owner's network property, while the damage rules below use the local
  // playerType. The two are separate sources for the same player's side.
  const bool shooterPropertyHuman =
      owner && PlayerProperties::GetPlayerType(*owner) == PlayerType::Human;
  const PlayerType shooter = playerManager ? playerManager->playerType : PlayerType::Spectator;

  for (int i = 0; i < pellets && muzzle; ++i) {
    // Each pellet turns the muzzle afresh before its ray, so the pellets of one shotgun blast
    // scatter independently.
    muzzle->SetLocalEulerAngles(SprayNewDirection());
    physics::LayerMask mask = shooterPropertyHuman ? hitMaskHuman : hitMaskZombie;
    if (humanDamageHuman) mask = hitMaskZombie;
    physics::RaycastHit hit;
    if (!physics::Physics::Raycast(muzzle->position(), muzzle->forward(), hit, w->distance, mask,
                                   physics::TriggerInteraction::Ignore)) {
      // A miss draws nothing, but the shot still costs its round after the loop.
      continue;
    }
    engine::GameObject* object = hit.gameObject();
    if (!object) continue;
    // The ray meets a body part, whereas the player's tag sits on the root object.
    const std::string& rootTag = object->transform().root().gameObject().tag();
    if (rootTag == "Zombie" || rootTag == "Human") {
      app().log().Info("Hit transform + " + object->name());
      app().log().Info("Hit collider + " + object->name());
      app().log().Info(humanDamageHuman ? "True" : "False");
      if (shooter == PlayerType::Human && (rootTag == "Zombie" || humanDamageHuman)) {
        DeliverDamage(*w, *object, hit.point);
      } else if (shooter == PlayerType::Zombie && rootTag == "Human") {
        // In a mode with respawnAfterInfection a zombie's hit does ordinary damage; otherwise it
        // asks for an infection and takes no health.
        if (mode && mode->respawnAfterInfection) {
          DeliverDamage(*w, *object, hit.point);
        } else {
          PlayerManager* victim =
              object->transform().root().gameObject().GetComponent<PlayerManager>();
          net::NetworkView* victimView = victim ? victim->photonView() : nullptr;
          net::Player* victimOwner = victimView ? victimView->Owner() : nullptr;
          if (victimOwner) {
            // The victim's own client decides which of several zombies' hits turns it
            // and tells every client (PlayerManager::Infection).
            victimView->RPC("Infection", *victimOwner,
                            engine::ValueArray{engine::ValueCodec<std::string>::To(me)});
          } else {
            app().log().Error("Hit on " + object->name() +
                              " refused: its player is not in the room");
          }
        }
      }
      // Reached for every struck body, including one that the rules above leave undamaged.
      Particle(ParticleType::Blood, hit);
      if (Crosshair* crosshair = Crosshair::Instance()) crosshair->OnHit();
    } else if (object->tag() == "Destructible") {
      if (auto* target = object->GetComponent<net::NetworkView>()) {
        // The master client alone receives the damage to a destructible.
        target->Call("TakeDamage", net::RpcTarget::MasterClient, w->damage);
      } else {
        app().log().Error("Hit on " + object->name() + " refused: it has no network view");
      }
      Particle(ParticleType::HitDirt, hit);
      if (Crosshair* crosshair = Crosshair::Instance()) crosshair->OnHit();
    } else {
      Particle(ParticleType::HitDirt, hit);
    }
  }

  if (type == TypeWeapon::Rifle || type == TypeWeapon::Pistol || type == TypeWeapon::Shotgun ||
      type == TypeWeapon::DualPistols) {
    // One round per shot, however many pellets flew: a shotgun with a fraction of 8 casts 8 rays
    // and spends 1. Melee types are left out, as they use no ammo.
    --w->ammo_in_clip;
    w->UpdateBulletsText();
    if (CrosshairController* ring = CrosshairController::Instance()) ring->Spread(w->spread);
  }
}

void PlayerWeaponManager::DeliverDamage(const LocalWeapon& weapon, engine::GameObject& hit,
                                        const engine::Vector3& hitPoint) {
  auto* box = hit.GetComponent<HitBox>();
  // A body object without a HitBox takes no damage.
  if (!box) return;
  const engine::Vector3 from = transform().position();
  // The hit point is brought to the shooter's height so the push is horizontal. From (0, 1, 0) to
  // a hit at (3, 2, 4) the difference is (3, 0, 4) with length 5, giving (0.6, 0, 0.8).
  engine::Vector3 flat(hitPoint.x, from.y, hitPoint.z);
  engine::Vector3 direction = flat - from;
  float length = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  // A hit directly above or below the shooter has zero length; the zero vector avoids a division
  // by zero.
  direction = length > 0 ? direction / length : engine::Vector3(0);
  const std::string me = LocalNickname();
  // When the hit box turns the damage down, neither the report nor the effects on the victim
  // follow.
  if (!box->TakeDamage(weapon.damage, from, direction, weapon.impact, me)) return;
  const std::string victimName = hit.transform().root().gameObject().name();
  // The report carries the body part's factor, so 30 damage on a box with multiplier 2 is reported
  // as 60, while ShowDamage below gets the plain 30.
  OnHitReport->Invoke(HitReport{me, currentLocalWeapon, victimName, hit.name(),
                                weapon.damage * box->multiplier, weapon.impact * box->multiplier});
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  // The registry is searched by the name of the victim's root object; if no player is found, the
  // damage stands and only the local effects are left out.
  PlayerManager* victim = registry ? registry->GetPlayer(victimName) : nullptr;
  if (!victim) return;
  // The shooter sees its own hit land on the victim's body, as every other client sees it
  // in the replay of the shot.
  if (victim->playerSync) victim->playerSync->SyncHit();
  if (victim->playerHealth) victim->playerHealth->ShowDamage(weapon.damage);
}

}  // namespace hf
