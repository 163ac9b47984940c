/*
 * Describes the lobby's types to the engine's type registry, so that code working by name can
 * reach their fields and methods. Each entry ties a string to a member pointer; the strings here
 * repeat the member names exactly. Plain structs, components and an asset each have their own kind
 * of entry, and the structs that Lobby holds by value are entered ahead of it. Renaming a C++
 * member leaves its string as it was, so data or callers using the old string depend on that
 * string staying put.
 */
#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/core/GameVersion.h"
#include "game/lobby/Advertising.h"
#include "game/lobby/BackendManager.h"
#include "game/lobby/VersionText.h"
#include "game/lobby/LoadScreen.h"
#include "game/lobby/Lobby.h"
#include "game/lobby/LobbyPanels.h"
#include "game/lobby/NicknameSettings.h"
#include "game/lobby/ServerListElement.h"
#include "game/lobby/ServerSettings.h"
#include "game/match/GameModeDatabase.h"

namespace hf {

void RegisterLobbyTypes(engine::TypeRegistry& r) {
  using engine::kMessage;
  r.AddStruct<Panel>("Panel").Field("name", &Panel::name).Field("panel", &Panel::panel);
  // previous_panel has no entry because it is run-time state: ActivePanel fills it, and until then
  // the first panel serves as the fallback.
  r.AddStruct<LobbyPanels>("LobbyPanels").Field("panels", &LobbyPanels::panels);
  // server_list_elements is left out, so the row objects of the list are not reachable by name;
  // the root and the row template are.
  r.AddStruct<ServerSettings>("ServerSettings")
      .Field("server_list_root", &ServerSettings::server_list_root)
      .Field("server_list_element", &ServerSettings::server_list_element)
      .Field("server_name", &ServerSettings::server_name)
      .Field("server_max_player", &ServerSettings::server_max_player)
      .Field("serverMaps", &ServerSettings::serverMaps)
      .Field("serverMods", &ServerSettings::serverMods);
  // The key names the place where the device keeps the nickname, so changing its value makes a
  // nickname stored earlier impossible to find.
  r.AddStruct<NicknameSettings>("NicknameSettings")
      .Field("nick_name", &NicknameSettings::nick_name)
      .Field("random_range_max", &NicknameSettings::random_range_max)
      .Field("key", &NicknameSettings::key);

  // The public data fields are entered, while the retry counter and the mode listener stay private
  // to the running lobby. SetNickname and ActivePanel take one string; the other methods entered
  // here take no argument. CheckNickName and the network callbacks have no entry.
  r.AddComponent<Lobby>("Lobby")
      .Field("lobbyPanels", &Lobby::lobbyPanels)
      .Field("serverSettings", &Lobby::serverSettings)
      .Field("nicknameSettings", &Lobby::nicknameSettings)
      .Field("needUpdatePanel", &Lobby::needUpdatePanel)
      .Field("gameModeDatabase", &Lobby::gameModeDatabase)
      .Field("privacyPolicyUrl", &Lobby::privacyPolicyUrl)
      .Field("playerTtl", &Lobby::playerTtl)
      .Field("googlePlayAppPageUrl", &Lobby::googlePlayAppPageUrl)
      .Field("connectionStatus", &Lobby::connectionStatus)
      .Field("lobbyMessage", &Lobby::lobbyMessage)
      .Method("SetupGameModeData", &Lobby::SetupGameModeData, kMessage)
      .Method("UpdateMapsList", &Lobby::UpdateMapsList, kMessage)
      .Method("SetNickname", &Lobby::SetNickname, kMessage)
      .Method("Connect", &Lobby::Connect, kMessage)
      .Method("ActivePanel", &Lobby::ActivePanel, kMessage)
      .Method("ActivePriviousPanel", &Lobby::ActivePriviousPanel, kMessage)
      .Method("UpdateServerList", &Lobby::UpdateServerList, kMessage)
      .Method("CreateServer", &Lobby::CreateServer, kMessage)
      .Method("OpenPrivacyPolicy", &Lobby::OpenPrivacyPolicy, kMessage)
      .Method("OpenGooglePlayAppPage", &Lobby::OpenGooglePlayAppPage, kMessage);

  // room_info is not entered, since it describes a live room and has no meaning in stored data.
  r.AddComponent<ServerListElement>("ServerListElement")
      .Field("server_name", &ServerListElement::server_name)
      .Field("server_map", &ServerListElement::server_map)
      .Field("server_mode", &ServerListElement::server_mode)
      .Field("server_players", &ServerListElement::server_players)
      .Method("JoinServer", &ServerListElement::JoinServer, kMessage);

  r.AddComponent<LoadScreen>("LoadScreen")
      .Field("time", &LoadScreen::time)
      .Field("progressSlider", &LoadScreen::progressSlider)
      .Field("progressText", &LoadScreen::progressText)
      .Field("timer", &LoadScreen::timer)
      .Method("LoadLobby", &LoadScreen::LoadLobby, kMessage);

  r.AddAsset<GameSettings>("GameSettings")
      .Field("version", &GameSettings::version)
      .Field("backendTitleId", &GameSettings::backendTitleId)
      .Field("advertAppKey", &GameSettings::advertAppKey);
  r.AddComponent<BackendManager>("BackendManager").Field("needUpdate", &BackendManager::needUpdate);
  r.AddComponent<VersionText>("VersionText");
  r.AddComponent<Advertising>("Advertising")
      .Field("appKey", &Advertising::appKey)
      .Field("timeBetweenAdd", &Advertising::timeBetweenAdd)
      .Field("timerFinish", &Advertising::timerFinish)
      .Method("ShowInterstitial", &Advertising::ShowInterstitial, kMessage)
      .Method("ShowInterstitialTimer", &Advertising::ShowInterstitialTimer, kMessage);
}

}  // namespace hf
