#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/hud/ChatManager.h"
#include "game/hud/ChatMessage.h"
#include "game/hud/ContextUIMenu.h"
#include "game/hud/GameUI.h"
#include "game/hud/PlayerListElement.h"
#include "game/hud/PlayersScoreList.h"
#include "game/hud/RadioDatabase.h"
#include "game/hud/RadioManager.h"
#include "game/hud/ScoreManager.h"
#include "game/hud/ScreenEffect.h"
#include "game/hud/StatsBar.h"

namespace hf {

void RegisterHudTypes(engine::TypeRegistry& r) {
  r.AddStruct<LocalShopPanelSettings>("LocalShopPanelSettings")
      .Field("main_panel", &LocalShopPanelSettings::main_panel)
      .Field("first_panel", &LocalShopPanelSettings::first_panel)
      .Field("second_panel", &LocalShopPanelSettings::second_panel);
  r.AddStruct<ChatPanelSettings>("ChatPanelSettings")
      .Field("chat_root", &ChatPanelSettings::chat_root);
  r.AddStruct<PlayerScoreSettings>("PlayerScoreSettings")
      .Field("mainPanel", &PlayerScoreSettings::mainPanel)
      .Field("humanRoot", &PlayerScoreSettings::humanRoot)
      .Field("zombieRoot", &PlayerScoreSettings::zombieRoot);

  r.AddComponent<GameUI>("GameUI")
      .Field("local_shop_panel_settings", &GameUI::local_shop_panel_settings)
      .Field("chat_panel_settings", &GameUI::chat_panel_settings)
      .Field("playerScoreSettings", &GameUI::playerScoreSettings)
      .Field("human_win_panel", &GameUI::human_win_panel)
      .Field("zombie_win_panel", &GameUI::zombie_win_panel)
      .Field("timer", &GameUI::timer)
      .Field("hp", &GameUI::hp)
      .Field("bullets", &GameUI::bullets)
      .Field("rayInfo", &GameUI::rayInfo)
      .Field("hp_slider", &GameUI::hp_slider)
      .Field("kill_feed_root", &GameUI::kill_feed_root)
      .Field("weaponSlotsRoot", &GameUI::weaponSlotsRoot)
      .Field("damageText", &GameUI::damageText)
      .Message("Disconnect", &GameUI::Disconnect)
      .RoutineMethod("ActiveDamageText", &GameUI::ActiveDamageText);

  // The template always comes from the resource "ChatMessage" at creation.
  r.AddComponent<ChatManager>("ChatManager")
      .Field("destroy_time", &ChatManager::destroy_time)
      .RemoteCall("PostChatMassage", &ChatManager::PostChatMassage);
  r.AddComponent<ChatMessage>("ChatMessage")
      .Message("SendMessageToChat", &ChatMessage::SendMessageToChat);

  // Both row templates come from their resources at creation. KillMessage and
  // PostKillFeed are callable by name, though every client calls them itself.
  r.AddComponent<ScoreManager>("ScoreManager")
      .Field("destroyTime", &ScoreManager::destroyTime)
      .RemoteCall("KillMessage", &ScoreManager::KillMessage)
      .RemoteCall("PostKillFeed", &ScoreManager::PostKillFeed);
  r.AddComponent<PlayersScoreList>("PlayersScoreList")
      .Field("score_panel", &PlayersScoreList::score_panel)
      .Field("root", &PlayersScoreList::root);
  r.AddComponent<PlayerListElement>("PlayerListElement")
      .Field("nickname", &PlayerListElement::nickname)
      .Field("deaths", &PlayerListElement::deaths)
      .Field("kills", &PlayerListElement::kills);

  r.AddStruct<Effect>("Effect").Field("name", &Effect::name).Field("color", &Effect::color);
  r.AddComponent<ScreenEffect>("ScreenEffect")
      .Field("screen", &ScreenEffect::screen)
      .Field("effects", &ScreenEffect::effects);
  r.AddComponent<StatsBar>("StatsBar")
      .Field("nameText", &StatsBar::nameText)
      .Field("outline", &StatsBar::outline)
      .Field("radioImage", &StatsBar::radioImage)
      .Field("yOffsetStand", &StatsBar::yOffsetStand)
      .Field("yOffsetCrouch", &StatsBar::yOffsetCrouch);

  // The context menu and the radio phrases.
  r.AddComponent<ContextUIMenu>("ContextUIMenu")
      .Field("panel", &ContextUIMenu::panel)
      .Field("root", &ContextUIMenu::root)
      .Field("panelName", &ContextUIMenu::panelName)
      .Message("HideList", &ContextUIMenu::HideList);
  r.AddStruct<RadioData>("RadioData")
      .Field("name", &RadioData::name)
      .Field("chatMessage", &RadioData::chatMessage)
      .Field("sound", &RadioData::sound);
  r.AddAsset<RadioDatabase>("RadioDatabase")
      .Field("radioMessages", &RadioDatabase::radioMessages);
  r.AddComponent<RadioManager>("RadioManager")
      .Field("delay", &RadioManager::delay)
      .Field("audioSource", &RadioManager::audioSource)
      .Message("ShowRadioMessageList", &RadioManager::ShowRadioMessageList)
      .RemoteCall("PlayRadioMessage", &RadioManager::PlayRadioMessage);
}

}  // namespace hf
