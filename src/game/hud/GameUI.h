// The match HUD's widget hub: it sits on the "GameCanvas" template and holds every
// widget of the heads-up display, so the rest of the game reaches them through
// GameUI::Instance instead of keeping references of its own. It adds the health bar,
// the short-lived damage text, the win panels and leaving the match.
#pragma once

#include <string>

#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"
#include "engine/routines/Routine.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/core/PlayerType.h"

namespace hf {

// Scene settings only: no code uses the shop panels.
struct LocalShopPanelSettings {
  engine::Ref<engine::GameObject> main_panel;
  engine::Ref<engine::GameObject> first_panel;
  engine::Ref<engine::GameObject> second_panel;
};

struct ChatPanelSettings {
  engine::TransformRef chat_root;  // parent of the chat lines
};

struct PlayerScoreSettings {
  engine::TransformRef mainPanel;
  engine::TransformRef humanRoot;
  engine::TransformRef zombieRoot;
};

class GameUI : public engine::Component {
 public:
  // Set at creation; empty until the HUD exists.
  static inline engine::AppStatic<engine::Ref<GameUI>> Instance;

  LocalShopPanelSettings local_shop_panel_settings;
  ChatPanelSettings chat_panel_settings;
  PlayerScoreSettings playerScoreSettings;
  engine::Ref<engine::GameObject> human_win_panel;
  engine::Ref<engine::GameObject> zombie_win_panel;
  engine::Ref<engine::Text> timer;
  engine::Ref<engine::Text> hp;
  engine::Ref<engine::Text> bullets;
  engine::Ref<engine::Text> rayInfo;
  engine::Ref<engine::Slider> hp_slider;
  engine::TransformRef kill_feed_root;
  engine::TransformRef weaponSlotsRoot;
  engine::Ref<engine::Text> damageText;

  void Awake() override;

  // Human shows the human panel; every other type, spectators included, the zombie one.
  void ShowWinPanel(PlayerType type);
  void HideWinPanel();
  void SetHpSlider(float health, float max_health);
  // Shows "<hp> HP" until one second after the last call.
  void ShowTakeDamage(float hp);
  // Leaves the room as an inactive player, disconnects, and returns to "Lobby".
  void Disconnect();

  // The routine "ActiveDamageText": clears damageText after one second.
  engine::Routine ActiveDamageText();

 private:
  engine::Routine LoadLobby();
};

// A number as the HUD shows it: general format with up to 7 significant digits and no
// thousands separator (100, 87.5, 33.33333, 1.234568E+07).
std::string FormatGeneral(float value);

}  // namespace hf
