// The lobby controller of the scene "Lobby": connects to the room network, restores or
// draws the nickname, fills the mode and map selectors, lists the rooms, creates or
// joins one, and loads the room's map once it is in.
#pragma once

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "game/core/MonoSingleton.h"
#include "game/lobby/LobbyPanels.h"
#include "game/lobby/NicknameSettings.h"
#include "game/lobby/ServerSettings.h"
#include "net/client/NetworkCallbacks.h"

namespace hf::net {
class RoomClient;
}

namespace hf {

class GameModeDatabase;

class Lobby : public net::NetworkBehaviour, public MonoSingleton<Lobby> {
 public:
  LobbyPanels lobbyPanels;
  ServerSettings serverSettings;
  NicknameSettings nicknameSettings;
  // Shown only by the version check when the game needs an update.
  engine::Ref<engine::GameObject> needUpdatePanel;
  GameModeDatabase* gameModeDatabase = nullptr;
  // Opened in the system browser; set in the scene, and only https addresses are opened.
  std::string privacyPolicyUrl;
  std::string googlePlayAppPageUrl;

  void Awake() override;
  void OnDestroy() override;

  void SetupGameModeData();
  void UpdateMapsList();
  void CheckNickName();
  void SetNickname(std::string value);
  void Connect();
  void ActivePanel(std::string name);
  void ActivePriviousPanel();
  void UpdateServerList();
  void CreateServer();
  void OpenPrivacyPolicy();
  void OpenGooglePlayAppPage();

  void OnJoinedLobby() override;
  void OnJoinedRoom() override;
  void OnJoinRoomFailed(net::ErrorCode code, const std::string& message) override;
  void OnDisconnected(const std::string& reason) override;

 private:
  net::RoomClient* Client() const;
  void OpenUrl(const std::string& what, const std::string& url);

  int modeListener_ = 0;
};

// Whether `url` may be handed to the system browser: an https address without spaces or
// control characters.
bool IsOpenableUrl(const std::string& url);

}  // namespace hf
