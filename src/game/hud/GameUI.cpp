#include "game/hud/GameUI.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "engine/core/App.h"
#include "net/client/RoomClient.h"

namespace hf {

std::string FormatGeneral(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";  // no "-0"
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.7G", static_cast<double>(value));
  return buffer;
}

void GameUI::Awake() {
  Instance.Get(app()) = this;
}

void GameUI::ShowWinPanel(PlayerType type) {
  engine::GameObject* panel =
      type == PlayerType::Human ? human_win_panel.Get() : zombie_win_panel.Get();
  if (panel) panel->SetActive(true);
}

void GameUI::HideWinPanel() {
  if (human_win_panel) human_win_panel->SetActive(false);
  if (zombie_win_panel) zombie_win_panel->SetActive(false);
}

void GameUI::SetHpSlider(float health, float max_health) {
  // The maximum first, so that a value above the old maximum is not clamped away.
  if (hp_slider) {
    hp_slider->SetMaxValue(max_health);
    hp_slider->SetValue(health);
  }
  if (hp) hp->text = FormatGeneral(health);
}

void GameUI::ShowTakeDamage(float hp) {
  StopCoroutine("ActiveDamageText");
  StartCoroutine("ActiveDamageText");
  if (damageText) damageText->text = FormatGeneral(hp) + " HP";
}

engine::Routine GameUI::ActiveDamageText() {
  co_await engine::Wait(1.0f);
  // Clears whatever the label holds by now: the infection countdown shares it.
  if (damageText) damageText->text.clear();
}

void GameUI::Disconnect() {
  if (net::RoomClient* client = net::RoomClient::Of(app())) {
    client->LeaveRoom(/*becomeInactive=*/true);
    client->Disconnect();
  }
  StartCoroutine(LoadLobby());
}

engine::Routine GameUI::LoadLobby() {
  // A moment for the leave to be on its way before the match scene goes.
  co_await engine::Wait(0.2f);
  app().LoadScene("Lobby");
}

}  // namespace hf
