// A lighter body sync: streams three movement flags of the owner (moving, crouching,
// jumped) and writes them, with the death flag of the player's event hub, into the body
// animator of the copies on the other clients. It works on its own, beside or instead of
// PlayerSync. The movement controller's jump calls LocalJump when the player carries it.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "game/core/PlayerType.h"
#include "net/view/NetworkView.h"

namespace hf::engine {
class Animator;
}

namespace hf {

class FPSController;
class PlayerEvents;

class PlayerAnimationSync : public engine::Component, public net::StreamObserver {
 public:
  static constexpr std::size_t kStreamValues = 3;  // walk, crouch, jump
  bool walk_network = false;
  bool crouch_network = false;
  bool jump_network = false;
  bool local_jump = false;

  // The next write carries a jump, exactly once.
  void LocalJump() { local_jump = true; }
  void OnPlayerRespawn(PlayerType playerType, std::string skin);
  void OnPlayerDeath(std::string fromPlayerId);

  void OnSerializeNetworkView(net::SerializeStream& stream, const net::MessageInfo& info) override;
  void Start() override;
  void Update() override;

 private:
  bool IsMine() const;

  engine::Ref<FPSController> fps_controller_;
  engine::Ref<engine::Animator> animator_;
  engine::Ref<PlayerEvents> playerEvents_;
  net::NetworkView* view_ = nullptr;
};

}  // namespace hf
