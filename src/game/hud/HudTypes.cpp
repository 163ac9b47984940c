/*
 * Ties the HUD's C++ types to the strings by which the engine reaches them: type names, data
 * fields, messages, routines and remote calls. RegisterHudTypes fills the registry it is given and
 * keeps no state. Other code relies on these strings, as GameUI starts a routine by name and
 * RadioManager sends a remote call by name, so a string and its users must change together.
 * Members without an entry, such as FpsDisplay::timer, get their values in code.
 */
#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/hud/ChatManager.h"
#include "game/hud/ChatMessage.h"
#include "game/hud/ContextUIMenu.h"
#include "game/hud/Crosshair.h"
#include "game/hud/CrosshairController.h"
#include "game/hud/CrosshairInfo.h"
#include "game/hud/DamageIndicator.h"
#include "game/hud/FloatToStringText.h"
#include "game/hud/FpsDisplay.h"
#include "game/hud/GameUI.h"
#include "game/hud/ImageFader.h"
#include "game/hud/PlayerListElement.h"
#include "game/hud/PlayersScoreList.h"
#include "game/hud/RadioDatabase.h"
#include "game/hud/RadioManager.h"
#include "game/hud/RotateIcon.h"
#include "game/hud/ScoreManager.h"
#include "game/hud/ScreenEffect.h"
#include "game/hud/StatsBar.h"
#include "game/hud/uGUICrosshair.h"

namespace hf {

// Each statement registers one type and chains its members onto the result. The string is the
// outside name and the member pointer tells where it leads, and the two need not match: the remote
// call "PostChatMassage" runs ChatManager::ReceiveChatMassage, while a direct C++ call to
// PostChatMassage runs that other method. Renaming a C++ member therefore leaves the outside name
// alone as long as the string stays.
void RegisterHudTypes(engine::TypeRegistry& r) {
  // No code reads these panels, but GameUI below registers a field of this struct type, so the two
  // entries belong together.
  r.AddStruct<LocalShopPanelSettings>("LocalShopPanelSettings")
      .Field("main_panel", &LocalShopPanelSettings::main_panel)
      .Field("first_panel", &LocalShopPanelSettings::first_panel)
      .Field("second_panel", &LocalShopPanelSettings::second_panel);
  r.AddStruct<ChatPanelSettings>("ChatPanelSettings")
      .Field("chat_root", &ChatPanelSettings::chat_root);
  // ScoreManager reads all three through GameUI: the "Score" button shows and hides mainPanel, and
  // the two roots are the parents of the rows. With either root unset the board logs an error and
  // is not rebuilt, even for the side whose root is there.
  r.AddStruct<PlayerScoreSettings>("PlayerScoreSettings")
      .Field("mainPanel", &PlayerScoreSettings::mainPanel)
      .Field("humanRoot", &PlayerScoreSettings::humanRoot)
      .Field("zombieRoot", &PlayerScoreSettings::zombieRoot);

  // Every data member of GameUI has an entry, since its Awake only publishes the instance and
  // looks nothing up. The routine's string must equal the one ShowTakeDamage passes to
  // StopCoroutine and StartCoroutine, or the damage text would not be cleared after its second.
  // LoadLobby needs no entry because Disconnect starts it through a direct call.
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
      .RemoteCall("PostChatMassage", &ChatManager::ReceiveChatMassage);
  r.AddComponent<ChatMessage>("ChatMessage")
      .Message("SendMessageToChat", &ChatMessage::SendMessageToChat);

  // Both row templates come from their resources at creation. KillMessage and
  // PostKillFeed are callable by name, though every client calls them itself.
  r.AddComponent<ScoreManager>("ScoreManager")
      .Field("destroyTime", &ScoreManager::destroyTime)
      .RemoteCall("KillMessage", &ScoreManager::KillMessage)
      .RemoteCall("PostKillFeed", &ScoreManager::PostKillFeed);
  // The list of rows and the row template have no entry: rows are made at run time, and the
  // template is a resource.
  r.AddComponent<PlayersScoreList>("PlayersScoreList")
      .Field("score_panel", &PlayersScoreList::score_panel)
      .Field("root", &PlayersScoreList::root);
  // The row's background image has no entry because ScoreManager finds it with GetComponent on the
  // row's own object.
  r.AddComponent<PlayerListElement>("PlayerListElement")
      .Field("nickname", &PlayerListElement::nickname)
      .Field("deaths", &PlayerListElement::deaths)
      .Field("kills", &PlayerListElement::kills);

  r.AddStruct<Effect>("Effect").Field("name", &Effect::name).Field("color", &Effect::color);
  r.AddComponent<ScreenEffect>("ScreenEffect")
      .Field("screen", &ScreenEffect::screen)
      .Field("effects", &ScreenEffect::effects);
  // radioImage is the mark RadioManager switches on for a sender. If it is unset, the phrase is
  // still written and played, just without a mark.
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
  // The name is the key that travels over the network, so clients need the same names in their
  // data: a receiver that lacks one logs a warning and ignores the phrase. The sound may stay
  // null, and then only the chat line appears.
  r.AddStruct<RadioData>("RadioData")
      .Field("name", &RadioData::name)
      .Field("chatMessage", &RadioData::chatMessage)
      .Field("sound", &RadioData::sound);
  // Names should be unique. Find returns the first match, so picking a second phrase of the same
  // name from the list would give the first one's text and sound.
  r.AddAsset<RadioDatabase>("RadioDatabase")
      .Field("radioMessages", &RadioDatabase::radioMessages);
  // The delay is both this client's sending cooldown and the rate it grants to others, so clients
  // need to agree on it. A client set to 4 that keeps sending would soon exceed the limit of one
  // set to 8.
  r.AddComponent<RadioManager>("RadioManager")
      .Field("delay", &RadioManager::delay)
      .Field("audioSource", &RadioManager::audioSource)
      .Message("ShowRadioMessageList", &RadioManager::ShowRadioMessageList)
      .RemoteCall("PlayRadioMessage", &RadioManager::PlayRadioMessage);

  // The crosshairs, the damage arrow and the small widgets.
  r.AddComponent<CrosshairInfo>("CrosshairInfo")
      .Field("isStatic", &CrosshairInfo::isStatic)
      .Field("NormalScaleAmount", &CrosshairInfo::NormalScaleAmount)
      .Field("OnFireScaleAmount", &CrosshairInfo::OnFireScaleAmount)
      .Field("OnAimScaleAmount", &CrosshairInfo::OnAimScaleAmount);
  r.AddComponent<Crosshair>("Crosshair")
      .Field("ScaleLerp", &Crosshair::ScaleLerp)
      .Field("OnFireScaleRate", &Crosshair::OnFireScaleRate)
      .Field("OnCrouchReduce", &Crosshair::OnCrouchReduce)
      .Field("Duration", &Crosshair::Duration)
      .Field("IncreaseAmount", &Crosshair::IncreaseAmount)
      .Field("HitMarkerColor", &Crosshair::HitMarkerColor)
      .Field("Crosshairs", &Crosshair::Crosshairs)
      .Field("RootContent", &Crosshair::RootContent)
      .Field("HitMarkerRoot", &Crosshair::HitMarkerRoot);
  // CurrentSpread and Segments are run-time state and have no entry. The entries point at the
  // members, not at the setters whose names differ only in the first letter, so a value written
  // through them is not applied at once as crosshairColor or segmentCount would do.
  r.AddComponent<CrosshairController>("CrosshairController")
      .Field("FollowMouse", &CrosshairController::FollowMouse)
      .Field("rotateOverTime", &CrosshairController::rotateOverTime)
      .Field("rotateRight", &CrosshairController::rotateRight)
      .Field("showCursor", &CrosshairController::showCursor)
      .Field("UseMiddleTexture", &CrosshairController::UseMiddleTexture)
      .Field("CrosshairColor", &CrosshairController::CrosshairColor)
      .Field("segmentTemplate", &CrosshairController::segmentTemplate)
      .Field("CrosshairRotationOffset", &CrosshairController::CrosshairRotationOffset)
      .Field("CrosshairTransform", &CrosshairController::CrosshairTransform)
      .Field("MiddleTexture", &CrosshairController::MiddleTexture)
      .Field("RotationSpeed", &CrosshairController::RotationSpeed)
      .Field("SegmentCount", &CrosshairController::SegmentCount)
      .Field("MinSpread", &CrosshairController::MinSpread)
      .Field("MaxSpread", &CrosshairController::MaxSpread)
      .Field("SpreadSpeed", &CrosshairController::SpreadSpeed)
      .Field("CrosshairSize", &CrosshairController::CrosshairSize);
  // Registered as a struct because DamageIndicator holds the fader by value. Fading and
  // m_FadeHandler describe the running cycle and stay out of the data.
  r.AddStruct<ImageFader>("ImageFader")
      .Field("m_Image", &ImageFader::m_Image)
      .Field("m_MinAlpha", &ImageFader::m_MinAlpha)
      .Field("m_FadeInSpeed", &ImageFader::m_FadeInSpeed)
      .Field("m_FadeOutSpeed", &ImageFader::m_FadeOutSpeed)
      .Field("m_FadeOutPause", &ImageFader::m_FadeOutPause);
  r.AddComponent<DamageIndicator>("DamageIndicator")
      .Field("indicatorRT", &DamageIndicator::indicatorRT)
      .Field("indicatorFader", &DamageIndicator::indicatorFader)
      .Field("indicatorDistance", &DamageIndicator::indicatorDistance);
  // The label comes from the component's own object. An interval left at 0 refreshes the text
  // every frame, because the timer is then never below it.
  r.AddComponent<FpsDisplay>("FpsDisplay").Field("interval", &FpsDisplay::interval);
  // The default speed of 50 makes a full turn in 7.2 seconds.
  r.AddComponent<RotateIcon>("RotateIcon").Field("speed", &RotateIcon::speed);
  // The message carries the float to show, so whatever invokes it by name has to pass one. With
  // ui_text unset the call does nothing.
  r.AddComponent<FloatToStringText>("FloatToStringText")
      .Field("ui_text", &FloatToStringText::ui_text)
      .Message("SetValue", &FloatToStringText::SetValue);
  // Several names here differ from those of CrosshairController only in capitals, such as
  // minSpread and MinSpread. The types are separate, and each has to keep its own spelling.
  r.AddComponent<uGUICrosshair>("uGUICrosshair")
      .Field("rotationOffset", &uGUICrosshair::rotationOffset)
      .Field("size", &uGUICrosshair::size)
      .Field("textureCount", &uGUICrosshair::textureCount)
      .Field("middleTexture", &uGUICrosshair::middleTexture)
      .Field("lineTexture", &uGUICrosshair::lineTexture)
      .Field("color", &uGUICrosshair::color)
      .Field("followMouse", &uGUICrosshair::followMouse)
      .Field("showCursor", &uGUICrosshair::showCursor)
      .Field("useMiddleTexture", &uGUICrosshair::useMiddleTexture)
      .Field("rotateOverTime", &uGUICrosshair::rotateOverTime)
      .Field("rotateRight", &uGUICrosshair::rotateRight)
      .Field("minSpread", &uGUICrosshair::minSpread)
      .Field("maxSpread", &uGUICrosshair::maxSpread)
      .Field("spreadSpeed", &uGUICrosshair::spreadSpeed)
      .Field("contractionSpeed", &uGUICrosshair::contractionSpeed)
      .Field("rotationSpeed", &uGUICrosshair::rotationSpeed)
      .Field("pivot", &uGUICrosshair::pivot)
      .Field("lineTemplate", &uGUICrosshair::lineTemplate)
      .Field("container", &uGUICrosshair::container)
      .Field("forwardObject", &uGUICrosshair::forwardObject)
      .Field("focusOnTarget", &uGUICrosshair::focusOnTarget)
      .Field("muzzle", &uGUICrosshair::muzzle)
      .Field("offset", &uGUICrosshair::offset)
      .Field("mask", &uGUICrosshair::mask);
}

}  // namespace hf
