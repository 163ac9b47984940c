// The root component of a player object, local or remote. At creation it sets the copy
// up as the owner's (camera, layer, movement body) or a remote one (body collider, name
// bar, owner-only components off) and registers it by nickname; it shows the side
// through the tag, the hit-box layers and the name bar's colour; and it carries out
// respawn, death and infection on every copy.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "game/core/PlayerType.h"

namespace hf::engine {
class Animator;
class AudioSource;
}  // namespace hf::engine
namespace hf::physics {
class BoxCollider;
class CharacterController;
}  // namespace hf::physics

namespace hf {

namespace net {
class NetworkView;
}
class CameraShaker;
class RemoteSender;
class FPSController;
class MouseLookCustom;
class PlayerHealth;
class PlayerKnockback;
class PlayerSync;
class PlayerWeaponManager;
class PlayerEvents;
class PlayerSkin;
class StatsBar;
class UseLadder;

class PlayerManager : public engine::Component {
 public:
  PlayerType playerType = PlayerType::Spectator;
  std::vector<engine::Ref<engine::Component>> localScripts;
  std::vector<engine::Ref<MouseLookCustom>> mouseLooks;
  engine::Ref<MouseLookCustom> mouseLookCustom;
  engine::Ref<engine::GameObject> cameraHands;
  engine::Ref<StatsBar> statsBar;
  engine::Ref<physics::CharacterController> characterController;
  engine::Ref<physics::BoxCollider> boxCollider;
  engine::Ref<engine::AudioSource> audioSource;
  engine::Ref<engine::Animator> animator;
  engine::Ref<FPSController> fpsController;
  engine::Ref<UseLadder> useLadder;
  engine::Ref<engine::GameObject> playerCamera;
  engine::Ref<PlayerEvents> playerEvents;
  engine::Ref<PlayerKnockback> playerKnockback;
  engine::Ref<PlayerSync> playerSync;
  engine::Ref<PlayerHealth> playerHealth;
  engine::Ref<PlayerSkin> playerSkin;
  engine::Ref<PlayerWeaponManager> playerWeaponManager;
  engine::Ref<CameraShaker> cameraShaker;
  engine::Vector3 cameraStartPosition{0.0f};

  bool IsHuman() const { return playerType == PlayerType::Human; }
  bool IsZombie() const { return playerType == PlayerType::Zombie; }

  void Awake() override;
  void Start() override { ChangePlayerStats(); }
  void OnDisable() override;

  // The remote call `Infection`: fromPlayerId is the infecting nickname, "Infection"
  // for the round's first zombie or "game" for one made by respawning or joining late.
  // A zombie's hit goes to the victim's owner alone, which turns its player on the first
  // one and passes that one on to all clients; later hits, and hits on a player already
  // turned or dead in this life, change nothing. Only the master picks ("Infection"),
  // only the owner turns itself ("game"), and a hit counts only from the zombie it names.
  void Infection(std::string fromPlayerId);
  void OnPlayerRespawn(PlayerType type, std::string skin);
  void OnPlayerDeath(std::string fromPlayerId);
  void ChangePlayerStats();
  void ActiveDeathCameraEffect(bool active);
  void ResetCameraPosition();

  net::NetworkView* photonView() const { return view_; }

 private:
  bool IsMine() const;
  // Whether this copy carries out the infection now; on the owner, a zombie's first hit
  // is passed on to all clients instead.
  bool DecideInfection(const std::string& fromPlayerId);
  // Whether a hit that reached the owner came from a zombie in its own name, where
  // zombies infect.
  bool FromInfectingZombie(const RemoteSender& sender, const std::string& fromPlayerId) const;
  std::string OwnerNickname() const;

  net::NetworkView* view_ = nullptr;
};

}  // namespace hf
