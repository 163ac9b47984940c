/*
 * Adds the win conditions of the infection mode to the base match. Deaths, property changes and
 * departures are checked on the master, which sends RoundIsOver to all; each receiver then works
 * out the winner itself from its player counts.
 */
#include "game/match/Rotvane.h"

#include "game/core/GameExtensions.h"
#include "game/core/PlayerProperties.h"
#include "game/core/RoomProperties.h"
#include "game/hud/GameUI.h"
#include "game/match/SoundManager.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"

namespace hf {
namespace {

// Before the infection there are no zombies to count, so the side checks wait for it. isFinish
// prevents a second end.
bool MasterMayEndRound() {
  net::RoomClient* c = net::RoomClient::Current();
  return c && c->IsMasterClient() && RoomProperties::GetInfected() && !*GameManager::isFinish;
}

std::size_t PlayerCount() {
  net::RoomClient* c = net::RoomClient::Current();
  return c && c->CurrentRoom() ? c->CurrentRoom()->playerCount() : 0;
}

}  // namespace

void Rotvane::OnLocalPlayerDeath(std::string fromPlayerId) {
  GameManager::OnLocalPlayerDeath(fromPlayerId);
  StartCoroutine(GameExtensions::Timer(2.0f, [self = engine::Ref<Rotvane>(this)] {
    Rotvane* r = self.Get();
    if (!r) return;
    // The side is chosen when the two seconds are over, so an infection during the wait brings the
    // player back as a zombie.
    PlayerType type = RoomProperties::GetInfected() ? PlayerType::Zombie : PlayerType::Human;
    if (engine::Transform* spawn = r->GetQuickSpawnPoint()) r->SpawnPlayer(type, *spawn);
  }));
}

void Rotvane::OnPlayerDeath(net::Player& player) {
  if (!MasterMayEndRound()) return;
  // A count of 1 means the zombie that died was the only one.
  if (PlayerProperties::GetPlayerType(player) == PlayerType::Zombie &&
      GameExtensions::GetZombieCount() == 1) {
    view()->RPC("RoundIsOver", net::RpcTarget::All);
  }
}

void Rotvane::RoundIsOver() {
  GameManager::RoundIsOver();
  // One surviving human is enough for a human win.
  PlayerType winner = GameExtensions::GetHumanCount() >= 1 ? PlayerType::Human : PlayerType::Zombie;
  if (GameUI* ui = GameUI::Instance->Get()) ui->ShowWinPanel(winner);
  if (SoundManager* sounds = SoundManager::Instance->Get()) sounds->PlayWinSound(winner);
}

void Rotvane::OnPlayerPropertiesUpdate(net::Player& player, const engine::ValueDict& changed) {
  GameManager::OnPlayerPropertiesUpdate(player, changed);
  // An infection changes a player's properties, so the last human's turning is noticed here.
  if (MasterMayEndRound() && GameExtensions::GetHumanCount() == 0 && PlayerCount() >= 2) {
    view()->RPC("RoundIsOver", net::RpcTarget::All);
  }
}

void Rotvane::OnPlayerLeftRoom(net::Player& player) {
  GameManager::OnPlayerLeftRoom(player);
  if (MasterMayEndRound() && PlayerCount() >= 2 &&
      (GameExtensions::GetZombieCount() == 0 || GameExtensions::GetHumanCount() == 0)) {
    view()->RPC("RoundIsOver", net::RpcTarget::All);
  }
}

}  // namespace hf
