// The player's weapons. On the owner's client it creates the first-person models, hands
// a human the loadout (knife, a primary and a secondary from two menus, grenades where
// the mode has them), switches weapons, reads "Fire" and "Reload" each frame, runs the
// reload cycle, keeps the spread and fires: one ray per pellet against the other side's
// hit boxes, with the consequences sent to the victim's owner. Other clients create the
// third-person models.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"
#include "engine/math/Types.h"
#include "engine/routines/Routine.h"
#include "game/core/PlayerType.h"
#include "game/player/GameEvent.h"
#include "game/weapons/LocalWeapon.h"
#include "net/view/NetworkView.h"
#include "physics/LayerMask.h"

namespace hf::engine {
class Animator;
class AudioSource;
}  // namespace hf::engine

namespace hf {

class NetworkWeapon;
class WeaponData;
class PlayerEvents;
class PlayerManager;
class WeaponDatabase;

// What the owner's client resolved, for observers of a match (the simulator's event log).
struct ShotReport {
  std::string shooter;
  std::string weapon;
  int pellets = 0;  // rays cast; 0 for a grenade throw
};
struct HitReport {
  std::string shooter;
  std::string weapon;
  std::string victim;  // the hit player's nickname
  std::string hitBox;  // the body part's object name
  float damage = 0;    // as sent, the body part's factor applied
  float impact = 0;
};
// What another client replayed of a remote player: a shot (effects only) or the weapon now
// shown in its hands.
struct ReplayShotReport {
  std::string shooter;  // the remote player's nickname
  std::string weapon;
  std::string struck;  // nickname of the player the replayed ray met; empty otherwise
};
struct NetworkWeaponReport {
  std::string player;
  std::string weapon;
};

class PlayerWeaponManager : public engine::Component, public net::StreamObserver {
 public:
  static inline engine::AppStatic<GameEvent<ShotReport>> OnShotReport;
  static inline engine::AppStatic<GameEvent<HitReport>> OnHitReport;
  static inline engine::AppStatic<GameEvent<ReplayShotReport>> OnReplayShotReport;
  static inline engine::AppStatic<GameEvent<NetworkWeaponReport>> OnNetworkWeaponReport;

  engine::TransformRef networkWeaponRoot;
  engine::TransformRef localWeaponRoot;
  engine::TransformRef muzzle;
  engine::Ref<engine::GameObject> muzzleFlash;
  physics::LayerMask hitMaskZombie;
  physics::LayerMask hitMaskHuman;
  physics::LayerMask localWeaponLayer;
  std::vector<engine::Ref<LocalWeapon>> localWeapons;
  std::vector<engine::Ref<NetworkWeapon>> networkWeapons;
  std::string currentLocalWeapon;
  std::string currentNetworkWeapon;
  bool attack = false;
  bool reload = false;
  bool networkReload = false;
  bool needReload = false;
  bool isMuzzleFlash = false;
  bool syncFire = false;
  float networkLastFired = 0;
  WeaponDatabase* weaponDatabase = nullptr;
  engine::Ref<engine::Animator> animator;
  engine::Ref<engine::AudioSource> audioSource;
  engine::Ref<PlayerManager> playerManager;
  engine::Ref<PlayerEvents> playerEvents;
  engine::Ref<engine::GameObject> camera;

  void Awake() override;
  void Update() override;

  void SetupWeapons();
  void ChangeLocalWeapon(std::string name);
  LocalWeapon* GetCurrentLocalWeapon() const;
  void Reload();
  bool CheckAmmo(TypeWeapon type);
  void RemoveWeapon(std::string name);
  void OnSelectWeapon(std::string name) { ChangeLocalWeapon(std::move(name)); }
  void OnPlayerRespawn(PlayerType playerType, std::string skin);
  void OnPlayerInfection(std::string skin, bool firstInfection);
  void InputUpdate();

  // Firing.
  void CheckFireRayCast(TypeWeapon type);
  engine::Vector3 SprayNewDirection();
  engine::Routine ShowMuzzleFlash();

  // What other clients see (PlayerWeaponNetwork.cpp). The owner streams the held weapon,
  // the reload flag, the muzzle pose and whether it fired since the last write; the
  // copies show the third-person model and replay the shot with effects only.
  // Values of one write, and where the muzzle's position and rotation stand among them.
  static constexpr std::size_t kStreamValues = 5;
  static constexpr std::size_t kStreamMuzzlePosition = 2;
  static constexpr std::size_t kStreamMuzzleRotation = 3;
  void OnSerializeNetworkView(net::SerializeStream& stream, const net::MessageInfo& info) override;
  void ChangeNetworkWeapon(std::string name);
  WeaponData* GetCurrentNetworkWeaponData() const;
  void SyncFire();
  // The layers a replayed shot of this player tests on this client.
  physics::LayerMask ReplayMask() const;
  void OnReloadNetworkWeapon();
  void OnFireNetworkWeapon() {}
  // The remote call a throw sends to every client; an unknown grenade is refused.
  void ThrowGrenadeRpc(std::string grenadeName, engine::Vector3 position, engine::Vector3 rotation,
                       std::string thrower);

 private:
  bool IsMine() const;
  void CreateLocalWeapons();
  void CreateNetworkWeapons();
  void ShowFirstMenu();
  void ShowSecondMenu();
  bool Offered(const std::vector<std::string>& list, const std::string& name);
  void OnFirstWeapon(std::string name);
  void OnSecondWeapon(std::string name);
  void DeliverDamage(const LocalWeapon& weapon, engine::GameObject& hit,
                     const engine::Vector3& hitPoint);
  std::string LocalNickname() const;
};

}  // namespace hf
