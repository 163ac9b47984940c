// The third-person body of a remote player copy: the human skin while it is human, the
// zombie skin once infected, each created once and reused; the skin's hit boxes sit on
// the layer of the player's side. The owner's own copy shows no skin.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"
#include "game/core/PlayerType.h"

namespace hf::engine {
class Animator;
}

namespace hf {

class HitBox;
class PlayerEvents;
class PlayerManager;
class PlayerSync;
class SkinData;
class SkinDatabase;

class PlayerSkin : public engine::Component {
 public:
  engine::TransformRef skinRoot;
  PlayerManager* playerManager = nullptr;
  SkinDatabase* skinDatabase = nullptr;
  PlayerSync* playerSync = nullptr;
  engine::Animator* animator = nullptr;
  PlayerEvents* playerEvents = nullptr;
  engine::TransformRef networkWeaponRoot;
  std::map<std::string, engine::Ref<SkinData>> skins;
  std::map<std::string, std::vector<engine::Ref<HitBox>>> hitboxes;
  std::string currentSkin;

  void Awake() override;
  void ActiveSkin(PlayerType type, const std::string& skin);
  void ChangePlayerHitBoxLayer();
  void OnPlayerInfection(std::string skin, bool firstInfection);
  void OnPlayerRespawn(PlayerType playerType, std::string skin);
  // Follows the streamed crouch of a remote copy: a skin is made standing, feet on the
  // capsule's bottom, and a crouching body is drawn folded down to the crouched capsule,
  // so the skin (with its hit boxes) is pressed to that height and back.
  void SyncPosture(bool crouch);

 private:
  bool IsOwnersCopy() const;

  std::optional<float> standingRootY_;  // the skin root's height before any crouch
};

}  // namespace hf
