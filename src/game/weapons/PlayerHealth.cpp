#include "game/weapons/PlayerHealth.h"

#include <algorithm>

#include "engine/core/App.h"
#include "game/hud/GameUI.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeData.h"
#include "game/movement/FPSController.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "net/view/NetworkView.h"

namespace hf {

bool PlayerHealth::IsMine() const {
  auto* view = GetComponent<net::NetworkView>();
  return view && view->IsMine();
}

void PlayerHealth::Awake() {
  if (!playerManager) playerManager = GetComponent<PlayerManager>();
  if (!playerEvents) playerEvents = GetComponent<PlayerEvents>();
  if (playerEvents) {
    engine::Ref<PlayerHealth> self(this);
    playerEvents->OnPlayerRespawn += [self](PlayerType type, std::string skin) {
      if (PlayerHealth* h = self.Get()) h->OnPlayerRespawn(type, std::move(skin));
    };
  }
  if (IsMine()) {
    if (!fPSController) fPSController = playerManager->fpsController;
    if (!fPSController) fPSController = GetComponent<FPSController>();
    UpdateHpUI();
  }
}

void PlayerHealth::TakeDamage(float damage, engine::Vector3 /*hitPoint*/,
                              engine::Vector3 /*direction*/, float /*impact*/,
                              std::string fromPlayerId) {
  if (!IsMine()) return;
  hp = std::max(0.0f, hp - damage);
  UpdateHpUI();
  GameManager* match = GameManager::Instance->Get();
  if (match && match->gameMode && match->gameMode->slowdown && fPSController) {
    fPSController->SlowDown(test);
  }
  if (fPSController) {
    float roll = app().random().Range(0, 2) == 0 ? 3.0f : -3.0f;
    fPSController->FallCamera(engine::Vector3(0.0f, 0.0f, roll), 0.1f);
  }
  if (hp <= 0 && !death) {
    death = true;
    if (playerEvents) playerEvents->OnPlayerDeathSendNetwork(fromPlayerId);
  }
}

void PlayerHealth::UpdateHpUI() {
  GameUI* ui = GameUI::Instance->Get();
  if (ui) ui->SetHpSlider(hp, 100);
}

void PlayerHealth::OnPlayerRespawn(PlayerType playerType, std::string) {
  if (!IsMine()) return;
  if (playerType == PlayerType::Human) {
    hp = 100;
  } else {
    GameManager* match = GameManager::Instance->Get();
    hp = match && match->gameMode ? match->gameMode->zombieHp : 100;
  }
  death = false;
  UpdateHpUI();
}

}  // namespace hf
