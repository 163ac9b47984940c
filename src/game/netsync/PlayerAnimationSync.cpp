/*
 * Carries three movement flags from the owner's player to its copies. Start settles the role: the
 * owner keeps the movement controller it reads from, while a copy keeps its animator and listens
 * for death and respawn. The stream callback writes or reads the flags, and a copy's Update passes
 * the last accepted ones to the animator.
 */
#include "game/netsync/PlayerAnimationSync.h"

#include "engine/animation/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "game/movement/FPSController.h"
#include "game/netsync/StreamFaults.h"
#include "game/player/PlayerEvents.h"

namespace hf {

bool PlayerAnimationSync::IsMine() const {
  // Without a view the object counts as not owned and is treated as a copy. view_ is set in Start,
  // so the answer is false before that.
  return view_ && view_->IsMine();
}

void PlayerAnimationSync::Start() {
  view_ = GetComponent<net::NetworkView>();
  if (IsMine()) {
    fps_controller_ = GetComponent<FPSController>();
    return;
  }
  animator_ = GetComponent<engine::Animator>();
  if (engine::Animator* a = animator_.Get()) a->SetEnabled(true);
  playerEvents_ = GetComponent<PlayerEvents>();
  if (PlayerEvents* events = playerEvents_.Get()) {
    engine::Ref<PlayerAnimationSync> self(this);
    // The handlers capture a reference instead of `this`, so an event that arrives after the
    // component is gone does nothing.
    events->OnPlayerRespawn += [self](PlayerType type, std::string skin) {
      if (PlayerAnimationSync* s = self.Get()) s->OnPlayerRespawn(type, std::move(skin));
    };
    events->OnPlayerDeath += [self](std::string from) {
      if (PlayerAnimationSync* s = self.Get()) s->OnPlayerDeath(std::move(from));
    };
  }
}

void PlayerAnimationSync::Update() {
  if (IsMine()) return;
  engine::Animator* a = animator_.Get();
  if (!a || !a->controller()) return;
  a->SetBool("Walk", walk_network);
  a->SetBool("Crouch", crouch_network);
  a->SetBool("Jump", jump_network);
}

void PlayerAnimationSync::OnSerializeNetworkView(net::SerializeStream& stream,
                                                 const net::MessageInfo& info) {
  if (stream.IsWriting()) {
    FPSController* fps = fps_controller_.Get();
    // Moving means a horizontal velocity, so a player in the air still walks; prone
    // (swimming) is not crouching.
    stream.SendNext(fps && (fps->moveDirection.x != 0 || fps->moveDirection.z != 0));
    stream.SendNext(fps && fps->state == 1);
    stream.SendNext(local_jump);
    local_jump = false;
    return;
  }
  bool walk = false, crouch = false, jump = false;
  bool ok = stream.Receive(walk);
  // Receive stands left of && so that it runs even after an earlier failure. The flags are stored
  // only when all three arrived.
  ok = stream.Receive(crouch) && ok;
  ok = stream.Receive(jump) && ok;
  if (!ok) {
    StreamFaults::Report(app(), info.senderActor, "animation stream malformed",
                         "expected three flags");
    return;
  }
  walk_network = walk;
  crouch_network = crouch;
  jump_network = jump;
}

void PlayerAnimationSync::OnPlayerDeath(std::string) {
  // Update leaves "Death" alone, so the value set here is not overwritten by the streamed flags.
  if (engine::Animator* a = animator_.Get(); a && a->controller()) a->SetBool("Death", true);
}

void PlayerAnimationSync::OnPlayerRespawn(PlayerType, std::string) {
  if (engine::Animator* a = animator_.Get(); a && a->controller()) a->SetBool("Death", false);
}

}  // namespace hf
