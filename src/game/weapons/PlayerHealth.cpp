/*
 * Keeps a player's health on every client, with the owner's copy deciding and the other copies
 * following. A hit passes the checks on its numbers, may update the attacker's HUD, and goes on to
 * the sender checks and the actual loss of health on the owner's client alone. The owner's hp then
 * reaches the other copies through the stream, while their death flag follows the player events.
 * That flag links the instances: the victim's owner reads it on its local copy of the attacker to
 * turn away hits from the dead.
 */
#include "game/weapons/PlayerHealth.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/animation/Animator.h"
#include "engine/core/App.h"
#include "engine/math/MathUtil.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/RemoteSender.h"
#include "game/hud/DamageIndicator.h"
#include "game/hud/GameUI.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeData.h"
#include "game/movement/FPSController.h"
#include "game/netsync/PlayerSync.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerKnockback.h"
#include "net/client/Player.h"
#include "net/client/RoomClient.h"

namespace hf {

namespace {

// Null outside a match or when the match has no mode, so each caller needs its own fallback.
GameModeData* Mode() {
  GameManager* match = GameManager::Instance->Get();
  return match ? match->gameMode : nullptr;
}

}  // namespace

bool PlayerHealth::IsMine() const {
  auto* view = GetComponent<net::NetworkView>();
  return view && view->IsMine();
}

void PlayerHealth::Awake() {
  // References already set are kept. The manager is resolved first because the lookups below go
  // through it.
  if (!playerManager) playerManager = GetComponent<PlayerManager>();
  if (!playerSync) playerSync = playerManager ? playerManager->playerSync : nullptr;
  if (!playerEvents) playerEvents = playerManager ? playerManager->playerEvents : nullptr;
  if (!playerEvents) playerEvents = GetComponent<PlayerEvents>();
  if (!animator && playerManager) animator = playerManager->animator;
  if (playerEvents) {
    // The handlers capture a Ref instead of `this` and test it on every call, so one whose
    // component can no longer be reached does nothing.
    engine::Ref<PlayerHealth> self(this);
    playerEvents->OnPlayerInfection += [self](std::string skin, bool firstInfection) {
      if (PlayerHealth* h = self.Get()) h->OnPlayerInfection(std::move(skin), firstInfection);
    };
    playerEvents->OnPlayerRespawn += [self](PlayerType type, std::string skin) {
      if (PlayerHealth* h = self.Get()) h->OnPlayerRespawn(type, std::move(skin));
    };
    // Remote copies follow the relayed deaths too, so that a shot from a player this
    // client has seen die can be told apart (see RefuseRemoteAttacker).
    playerEvents->OnPlayerDeath += [self](std::string) {
      PlayerHealth* h = self.Get();
      if (h && !h->IsMine()) h->death = true;
    };
  }
  if (IsMine()) {
    if (!playerKnockback && playerManager) playerKnockback = playerManager->playerKnockback;
    if (!playerKnockback) playerKnockback = GetComponent<PlayerKnockback>();
    if (!fPSController && playerManager) fPSController = playerManager->fpsController;
    if (!fPSController) fPSController = GetComponent<FPSController>();
    UpdateHpUI();
  }
}

const HitLimits& PlayerHealth::LimitsFor(PlayerType side) {
  std::optional<HitLimits>& limits = side == PlayerType::Zombie ? zombieHits_ : humanHits_;
  // Worked out once per side and then kept by this component, so a later change to the arsenal or
  // skins does not alter it. Every side other than Zombie shares the human entry.
  if (!limits) limits = MatchHitLimits(side);
  return *limits;
}

// True means the hit must be dropped. The order of the checks matters: the name is first matched
// to the actual sender, because the player lookup, the death check and the choice of limits all
// rest on that name.
bool PlayerHealth::RefuseRemoteAttacker(const std::string& fromPlayerId, float damage,
                                        float impact) {
  net::RoomClient* client = net::RoomClient::Of(app());
  const net::MessageInfo* message = client ? client->CurrentMessage() : nullptr;
  // Local calls (falls, grenades, burns) and this client's own calls are not checked.
  if (!message || message->senderActor == client->LocalPlayer().actorNumber) return false;
  auto refuse = [&](const std::string& why) {
    app().log().Warning("PlayerHealth: TakeDamage from '" + fromPlayerId + "' on '" + name() +
                        "' ignored: " + why);
    return true;
  };
  if (!message->sender) return refuse("the sender has left the room");
  if (message->sender->nickName != fromPlayerId) {
    return refuse("sent by '" + message->sender->nickName + "' in another player's name");
  }
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  PlayerManager* attacker = registry ? registry->GetPlayer(fromPlayerId) : nullptr;
  if (!attacker) return refuse("the attacker has no player object here");
  PlayerHealth* attackerHealth = attacker->playerHealth.Get();
  if (attackerHealth && attackerHealth->death) return refuse("the attacker is dead");
  PlayerType victimType = playerManager ? playerManager->playerType : PlayerType::Spectator;
  GameModeData* mode = Mode();
  switch (attacker->playerType) {
    case PlayerType::Human:
      // Without a mode both mode rules refuse: humans cannot hurt humans, and zombies cannot deal
      // damage.
      if (victimType == PlayerType::Human && !(mode && mode->humanDamageHuman)) {
        return refuse("humans do not damage humans in this mode");
      }
      break;
    case PlayerType::Zombie:
      // A zombie's hands infect; only where the infected come back do they damage, and
      // never another zombie.
      if (victimType != PlayerType::Human) return refuse("a zombie cannot damage a zombie");
      if (!(mode && mode->respawnAfterInfection)) return refuse("zombies infect in this mode");
      break;
    default:
      return refuse("the attacker is not playing");
  }
  // The limits follow the attacker's side, not the victim's, since it is the attacker's arsenal
  // that bounds the hit.
  const HitLimits& limits = LimitsFor(attacker->playerType);
  if (!limits.Allows(damage, impact)) {
    // A flood of these says no more than its first: one line per sender.
    RemoteSender(*this).Refuse("TakeDamage refused",
                               fmt::format("damage {} and impact {} from '{}' are beyond its "
                                           "weapons ({} and {} at most)",
                                           damage, impact, fromPlayerId, limits.damage,
                                           limits.impact));
    return true;
  }
  return false;
}

void PlayerHealth::TakeDamage(float damage, engine::Vector3 hitPoint, engine::Vector3 direction,
                              float impact, std::string fromPlayerId) {
  // This has to come before any arithmetic: std::max(0.0f, NaN) returns 0, so a damage that is not
  // a number would kill the player outright.
  if (!std::isfinite(damage) || !std::isfinite(impact) || !engine::math::IsFinite(direction) ||
      !engine::math::IsFinite(hitPoint)) {
    app().log().Error("PlayerHealth: TakeDamage on '" + name() + "' from '" + fromPlayerId +
                      "' refused: not a number");
    return;
  }
  net::RoomClient* client = net::RoomClient::Of(app());
  if (client && client->CurrentMessage() && damage < 0) {
    // A hit from the network never heals; only local sources may pass a negative amount.
    app().log().Error("PlayerHealth: TakeDamage on '" + name() + "' from '" + fromPlayerId +
                      "' refused: negative damage");
    return;
  }
  // The attacker's own prediction: its grenades and burns, simulated here too. A remote
  // call in this client's name was sent by someone else.
  if (client && client->InRoom() && fromPlayerId == client->NickName() &&
      RemoteSender(*this).FromHere()) {
    // Must run before hp is lowered, because ShowDamage subtracts the damage itself: with hp 100
    // and a hit of 30 it shows 70, but after the subtraction below it would show 40.
    ShowDamage(damage);
  }
  // Other clients stop here; their hp changes when the owner's next value arrives in the stream.
  if (!IsMine()) return;
  if (RefuseRemoteAttacker(fromPlayerId, damage, impact)) return;
  if (DamageIndicator* indicator = DamageIndicator::Instance()) {
    indicator->ShowDamageIndicator(hitPoint);
  }
  // Clamped so that a hit of 50 on 20 hp leaves 0 and not -30.
  hp = std::max(0.0f, hp - damage);
  UpdateHpUI();
  GameModeData* mode = Mode();
  if (mode && mode->slowdown && fPSController) fPSController->SlowDown(test);
  if (mode && mode->knockback && playerKnockback) playerKnockback->AddImpact(direction, impact);
  if (fPSController) {
    float roll = app().random().Range(0, 2) == 0 ? 3.0f : -3.0f;
    fPSController->FallCamera(engine::Vector3(0.0f, 0.0f, roll), 0.1f);
  }
  // Further hits on a body at 0 hp get this far too, and the flag keeps them from announcing the
  // death again. It is set before the call, so a hit raised from within that call would not
  // announce it twice either. OnPlayerRespawn clears it for the next life.
  if (hp <= 0 && !death) {
    death = true;
    if (playerEvents) playerEvents->OnPlayerDeathSendNetwork(fromPlayerId);
  }
}

void PlayerHealth::ShowDamage(float damage) {
  GameUI* ui = GameUI::Instance->Get();
  // Leaves hp untouched; the number shown is held between 0 and 10000.
  if (ui) ui->ShowTakeDamage(std::clamp(hp - damage, 0.0f, 10000.0f));
}

void PlayerHealth::UpdateHpUI() {
  GameUI* ui = GameUI::Instance->Get();
  if (!ui) return;
  bool human = playerManager && playerManager->playerType == PlayerType::Human;
  // A human's bar has a fixed scale of 100, which is why the human branch of OnPlayerRespawn can
  // leave maxHp alone. For the others maxHp has to be set before this call.
  ui->SetHpSlider(hp, human ? 100.0f : maxHp);
}

void PlayerHealth::OnPlayerInfection(std::string, bool firstInfection) {
  if (!IsMine()) return;
  GameModeData* mode = Mode();
  // Health and scale get the same value, so the bar starts full. Without a mode the current hp is
  // kept and becomes the new scale.
  float zombie = mode ? (firstInfection ? mode->firstZombieHp : mode->zombieHp) : hp;
  hp = zombie;
  maxHp = zombie;
  UpdateHpUI();
}

void PlayerHealth::OnPlayerRespawn(PlayerType playerType, std::string) {
  if (!IsMine()) {
    // A remote copy takes no health here, as that comes with the stream, but the flag must fall or
    // RefuseRemoteAttacker would go on refusing this player's hits in its new life.
    death = false;
    return;
  }
  if (playerType == PlayerType::Human) {
    hp = 100;
  } else {
    GameModeData* mode = Mode();
    hp = mode ? mode->zombieHp : 100;
    maxHp = hp;
  }
  death = false;
  UpdateHpUI();
}

void PlayerHealth::OnSerializeNetworkView(net::SerializeStream& stream, const net::MessageInfo&) {
  if (stream.IsWriting()) {
    // One value is written and one is read; both sides must stay in step with each other and with
    // kStreamValues.
    stream.Serialize(hp);
    return;
  }
  // Received into a local, so a failed read or a value that is not finite leaves the last good hp
  // in place; a streamed -5 becomes 0.
  float streamed = hp;
  if (!stream.Receive(streamed)) return;
  // A predicted number is all it serves for; a value that is no number shows nothing sane.
  if (std::isfinite(streamed)) hp = std::max(0.0f, streamed);
}

}  // namespace hf
