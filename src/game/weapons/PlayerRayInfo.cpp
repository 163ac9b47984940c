/*
 * Runs a repeating look along the view and writes what it meets to the HUD label. The coroutine
 * started from Awake waits first and then calls Refresh, which casts one ray and shows, fills or
 * hides the label.
 */
#include "game/weapons/PlayerRayInfo.h"

#include "engine/core/App.h"
#include "engine/ui/Text.h"
#include "game/core/GameExtensions.h"
#include "game/hud/GameUI.h"
#include "game/match/GameData.h"
#include "game/player/PlayerManager.h"
#include "net/view/NetworkView.h"
#include "physics/Physics.h"

namespace hf {

void PlayerRayInfo::Awake() {
  auto* view = GetComponent<net::NetworkView>();
  if (!view || !view->IsMine()) return;
  StartWatching();
}

void PlayerRayInfo::StartWatching() {
  playerManager = GetComponent<PlayerManager>();
  // Stopping the running loop first keeps a repeated call from leaving two of them.
  StopCoroutine("Watch");
  StartCoroutine("Watch", Watch());
}

engine::Routine PlayerRayInfo::Watch() {
  for (;;) {
    co_await engine::Wait(kInterval);
    Refresh();
  }
}

void PlayerRayInfo::Refresh() {
  GameUI* ui = GameUI::Instance.Get(app()).Get();
  engine::Text* label = ui ? ui->rayInfo.Get() : nullptr;
  if (!label) return;
  engine::GameObject& shown = label->gameObject();
  engine::Transform* eye = camera ? camera.Get() : &transform();
  physics::RaycastHit hit;
  engine::GameObject* target = nullptr;
  if (physics::Physics::Raycast(eye->position(), eye->forward(), hit, kReach, mask)) {
    target = hit.gameObject();
  }
  // A miss and an untagged object both hide the label, so a name from an earlier look does not
  // linger.
  if (!target || (!target->CompareTag("Human") && !target->CompareTag("Zombie"))) {
    if (shown.activeSelf()) shown.SetActive(false);
    return;
  }
  if (!shown.activeSelf()) shown.SetActive(true);
  const PlayerType side = target->CompareTag("Human") ? PlayerType::Human : PlayerType::Zombie;
  // Without a player manager the target counts as an enemy.
  const bool friendly = playerManager && playerManager->playerType == side;
  GameData* data = GameExtensions::GameData();
  if (data) label->color = friendly ? data->humanColor : data->zombieColor;
  label->text = (friendly ? "Friend: " : "Enemy: ") + target->name();
}

}  // namespace hf
