/*
 * Sets up a player object as the owner's or a remote copy, then changes it as respawn, death and
 * infection arrive. Respawn and death come through the PlayerEvents handlers subscribed in Awake,
 * infection as a remote call. The victim's owner settles a zombie's hit and repeats the call to
 * all clients, and each copy then applies it. playerType is the shared state: it must be set
 * before ChangePlayerStats, which turns it into tag, layer and colour.
 */
#include "game/player/PlayerManager.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Outline.h"
#include "engine/ui/Text.h"
#include "game/core/GameExtensions.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/PlayerProperties.h"
#include "game/core/RemoteSender.h"
#include "game/hud/ScoreManager.h"
#include "game/hud/ScreenEffect.h"
#include "game/hud/StatsBar.h"
#include "game/match/GameData.h"
#include "game/match/GameManager.h"
#include "game/match/SoundManager.h"
#include "game/movement/FPSController.h"
#include "game/movement/MouseLookCustom.h"
#include "game/movement/UseLadder.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerSkin.h"
#include "game/weapons/PlayerHealth.h"
#include "net/client/Player.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"
#include "physics/BoxCollider.h"
#include "physics/CharacterController.h"
#include "physics/Layers.h"
#include "physics/Rigidbody.h"

namespace hf {
namespace {

// Looked up on each use and possibly null, so callers test the result.
ScreenEffect* Effects() { return ScreenEffect::Instance->Get(); }

}  // namespace

// A player without a view counts as not ours and is set up as a remote copy.
bool PlayerManager::IsMine() const { return view_ && view_->IsMine(); }

// Once the owner is gone the object's name stands in; Awake has set that to the nickname if the
// owner was known then.
std::string PlayerManager::OwnerNickname() const {
  net::Player* owner = view_ ? view_->Owner() : nullptr;
  return owner ? owner->nickName : gameObject().name();
}

void PlayerManager::Awake() {
  view_ = GetComponent<net::NetworkView>();
  if (!playerEvents) playerEvents = GetComponent<PlayerEvents>();
  if (!playerSkin) playerSkin = GetComponent<PlayerSkin>();
  if (playerEvents) {
    // GameEvent has no way to unsubscribe, so the handlers hold a Ref and test it on each raise
    // instead of capturing this.
    engine::Ref<PlayerManager> self(this);
    playerEvents->OnPlayerRespawn += [self](PlayerType type, std::string skin) {
      if (PlayerManager* m = self.Get()) m->OnPlayerRespawn(type, std::move(skin));
    };
    playerEvents->OnPlayerDeath += [self](std::string from) {
      if (PlayerManager* m = self.Get()) m->OnPlayerDeath(std::move(from));
    };
  }
  net::Player* owner = view_ ? view_->Owner() : nullptr;
  // The side is read from the owner's properties, so a copy created in mid-round starts on the
  // right one; Start then shows it.
  if (owner) playerType = PlayerProperties::GetPlayerType(*owner);
  // Taken before a death can move the camera; ActiveDeathCameraEffect(false) returns the camera to
  // this spot.
  if (playerCamera) cameraStartPosition = playerCamera->transform().localPosition();
  // The name must be set before the registration below, which uses it as the key; OnDisable looks
  // the player up by the same name.
  gameObject().SetName(OwnerNickname());
  if (IsMine()) {
    gameObject().SetLayer(physics::layers::kLocalPlayer);
    if (playerCamera) playerCamera->SetActive(true);
  } else {
    // Shots must reach the hit boxes inside the body collider, so rays pass through it.
    gameObject().SetLayer(physics::layers::kIgnoreRaycast);
    if (playerCamera) playerCamera->SetActive(false);
    for (auto& c : localScripts) {
      if (c) c->SetEnabled(false);
    }
    // A remote copy is not driven by a movement controller. The box collider is its body instead,
    // and death and respawn switch that off and on.
    if (characterController) characterController->SetEnabled(false);
    if (boxCollider) boxCollider->SetEnabled(true);
    if (statsBar) {
      statsBar->gameObject().SetActive(true);
      if (statsBar->nameText) statsBar->nameText->text = OwnerNickname();
    }
  }
  if (NetworkObjectManager* registry = NetworkObjectManager::Instance()) {
    registry->AddPlayer(gameObject().name(), this);
  }
}

void PlayerManager::OnDisable() {
  if (NetworkObjectManager* registry = NetworkObjectManager::Instance()) {
    // The entry is removed only if it is still this object; another one registered under the same
    // nickname must stay.
    if (registry->GetPlayer(gameObject().name()) == this) registry->RemovePlayer(gameObject().name());
  }
}

void PlayerManager::ChangePlayerStats() {
  if (playerType == PlayerType::Human) {
    gameObject().SetTag("Human");
  } else if (playerType == PlayerType::Zombie) {
    gameObject().SetTag("Zombie");
  } else {
    // Any other side, such as Spectator, leaves tag, layers and colour as they were.
    return;
  }
  // The owner's copy needs the tag only; hit boxes and name bar concern the copies others see.
  if (IsMine()) return;
  if (playerSkin) playerSkin->ChangePlayerHitBoxLayer();
  GameData* colours = GameExtensions::GameData();
  if (statsBar && statsBar->outline && colours) {
    statsBar->outline->effectColor = IsHuman() ? colours->humanColor : colours->zombieColor;
  }
}

// The order of the tests matters. "game" comes before the zombie test because OnPlayerRespawn sets
// playerType first: a player respawning as a zombie is already one here, and the zombie test would
// drop the call.
bool PlayerManager::DecideInfection(const std::string& fromPlayerId) {
  RemoteSender sender(*this);
  if (fromPlayerId == "game") {
    // The owner's own respawn or late join.
    return !view_ || sender.RequireOwner("Infection \"game\"", *view_);
  }
  // A player turns once; a hit that lands after it has turned is a hit on a zombie.
  if (playerType == PlayerType::Zombie) return false;
  // A pick is applied directly by each client that receives it, without the detour through the
  // owner that a hit takes.
  if (fromPlayerId == "Infection") return sender.RequireMaster("Infection pick");
  // A zombie's hit names its zombie. Several zombies may hit in the same frame, each
  // seeing a human, so the victim's own client decides: the first hit to reach it turns
  // the player there and is passed on to every other client; the rest find a zombie.
  net::RoomClient* client = net::RoomClient::Of(app());
  if (!client || !view_) return true;  // no room: nobody else to agree with
  // Elsewhere only the owner's word counts.
  if (!IsMine()) return sender.RequireOwner("Infection", *view_);
  // This ends the round trip started by the Call below: the repeated infection comes back with
  // this client as sender and is carried out instead of being sent again.
  if (sender.FromHere()) return true;  // the owner's own word
  if (!FromInfectingZombie(sender, fromPlayerId)) return false;
  // A player who died in this life has been counted once already; it comes back as the
  // mode decides.
  if (playerHealth && playerHealth->death) return false;
  // The nested run has already turned the player, so the outer one must return false or the
  // infection would apply twice. Example: hits from A and B arrive in that order; A's is repeated
  // and sets playerType to Zombie, then B's stops at the zombie test.
  view_->Call("Infection", net::RpcTarget::All, fromPlayerId);  // runs here first
  return false;
}

// Judged by what the victim's client knows: a zombie whose own infection has not arrived here yet
// is refused. The name is matched to the sender before it is used to look up the zombie.
bool PlayerManager::FromInfectingZombie(const RemoteSender& sender,
                                        const std::string& fromPlayerId) const {
  auto refuse = [&](const std::string& why) { return sender.Refuse("Infection refused", why); };
  const net::Player* from = sender.player();
  if (!from) return refuse("the sender has left the room");
  if (from->nickName != fromPlayerId) {
    return refuse("sent by '" + from->nickName + "' in the name of '" + fromPlayerId + "'");
  }
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  PlayerManager* zombie = registry ? registry->GetPlayer(fromPlayerId) : nullptr;
  if (!zombie || !zombie->IsZombie()) return refuse("'" + fromPlayerId + "' is no zombie here");
  if (zombie->playerHealth && zombie->playerHealth->death) {
    return refuse("'" + fromPlayerId + "' is dead");
  }
  GameManager* match = GameManager::Instance->Get();
  // Without a match or game mode the hit stands; only a mode that respawns after infection rules
  // it out.
  if (match && match->gameMode && match->gameMode->respawnAfterInfection) {
    return refuse("zombies damage instead of infecting in this mode");
  }
  return true;
}

void PlayerManager::Infection(std::string fromPlayerId) {
  if (!DecideInfection(fromPlayerId)) return;
  SoundManager* sounds = SoundManager::Instance->Get();
  // The test for an empty list guards the random index below, which needs at least one clip.
  if (sounds && sounds->soundData && audioSource && !sounds->soundData->infected.empty()) {
    const auto& clips = sounds->soundData->infected;
    audioSource->PlayOneShot(clips[static_cast<std::size_t>(app().random().Range(0, static_cast<int>(clips.size())))]);
  }
  std::string me = OwnerNickname();
  // Respawning or joining late is no kill, so "game" posts no message. A hit posts the zombie's
  // nickname, the master's pick the word "Infection".
  if (fromPlayerId != "game") {
    if (ScoreManager* score = ScoreManager::Instance->Get()) score->KillMessage(fromPlayerId, me);
  }
  net::Player* owner = view_ ? view_->Owner() : nullptr;
  // Every copy gets here, but only the owner's client writes the shared property and colours its
  // own screen.
  if (IsMine() && owner) {
    PlayerProperties::SetPlayerType(*owner, PlayerType::Zombie);
    if (ScreenEffect* fx = Effects()) fx->ActiveEffect("Blood");
  }
  if (playerEvents) {
    // The flag is true only for the master's pick, not for a hit or "game".
    playerEvents->OnPlayerInfection.Invoke(owner ? PlayerProperties::GetZombieSkin(*owner) : "",
                                           fromPlayerId == "Infection");
  }
  playerType = PlayerType::Zombie;
  ChangePlayerStats();
}

void PlayerManager::OnPlayerRespawn(PlayerType type, std::string) {
  playerType = type;
  if (IsMine()) {
    if (mouseLookCustom) mouseLookCustom->ResetRotation();
    ActiveDeathCameraEffect(false);
    // Effects are cleared before the infection call below, because that call turns "Blood" on
    // again for a player who comes back as a zombie.
    if (ScreenEffect* fx = Effects()) fx->DisableAllEffect();
    if (fpsController) fpsController->state = 0;
    if (playerType != PlayerType::Human && view_) {
      view_->Call("Infection", net::RpcTarget::All, std::string("game"));
    }
  } else if (boxCollider) {
    // Undoes the switch-off in OnPlayerDeath.
    boxCollider->SetEnabled(true);
  }
  ChangePlayerStats();
}

void PlayerManager::OnPlayerDeath(std::string fromPlayerId) {
  if (ScoreManager* score = ScoreManager::Instance->Get()) score->KillMessage(fromPlayerId, OwnerNickname());
  net::Player* owner = view_ ? view_->Owner() : nullptr;
  if (GameManager* gm = GameManager::Instance->Get(); gm && owner) gm->OnPlayerDeath(*owner);
  if (!IsMine()) {
    if (boxCollider) boxCollider->SetEnabled(false);
    // What follows concerns the dead player's own camera and movement, which a remote copy does
    // not run.
    return;
  }
  ActiveDeathCameraEffect(true);
  if (useLadder) useLadder->UnlatchLadder();
}

// On death the look and movement scripts stop and the camera gets a collider and a moving
// rigidbody, so it drops to the ground. On respawn everything is reversed.
void PlayerManager::ActiveDeathCameraEffect(bool active) {
  auto* cameraBox = playerCamera ? playerCamera->GetComponent<physics::BoxCollider>() : nullptr;
  auto* cameraBody = playerCamera ? playerCamera->GetComponent<physics::Rigidbody>() : nullptr;
  if (active) {
    if (ScreenEffect* fx = Effects()) fx->ActiveEffect("Blood");
    if (fpsController) fpsController->SetEnabled(false);
    if (characterController) characterController->SetEnabled(false);
    if (mouseLookCustom) mouseLookCustom->SetEnabled(false);
    if (cameraBox) cameraBox->SetEnabled(true);
    if (cameraBody) cameraBody->SetIsKinematic(false);
    if (cameraHands) cameraHands->SetActive(false);
    return;
  }
  if (cameraBox) cameraBox->SetEnabled(false);
  // Physics lets go before the pose is reset below; a body still moving could carry the camera
  // away from it again.
  if (cameraBody) cameraBody->SetIsKinematic(true);
  if (mouseLookCustom) mouseLookCustom->SetEnabled(true);
  if (playerCamera) {
    playerCamera->transform().SetLocalRotation(engine::IdentityRotation());
    playerCamera->transform().SetLocalPosition(cameraStartPosition);
  }
  if (cameraHands) cameraHands->SetActive(true);
  if (characterController) characterController->SetEnabled(true);
  if (fpsController) fpsController->SetEnabled(true);
  // A zombie keeps "Blood" here, so playerType must already hold the new side when this runs.
  if (playerType == PlayerType::Human) {
    if (ScreenEffect* fx = Effects()) fx->DisableEffect("Blood");
  }
}

// Resets the rotation of each look in the list; the camera's local position is restored by
// ActiveDeathCameraEffect(false).
void PlayerManager::ResetCameraPosition() {
  for (auto& look : mouseLooks) {
    if (look) look->ResetRotation();
  }
}

}  // namespace hf
