// The lobby controller of the scene "Lobby": connects to the room network, restores or
// draws the nickname, fills the mode and map selectors, lists the rooms, creates or
// joins one, and loads the room's map once it is in.
//
// A connection that cannot be made or is lost is tried again, at once the first time
// and then after a wait that doubles from kFirstRetryDelay up to kMaxRetryDelay, back
// to no wait once the lobby is joined; the "Connect" panel says what is going on. A join
// or create that fails brings back a panel the player can use and says why.
#pragma once

#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/routines/Routine.h"
#include "engine/ui/Text.h"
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
  // Seconds a room created here keeps the slot of a player whose link dropped, for the
  // player's session to resume in (the server may cap it).
  float playerTtl = 20;
  // The connection state, on the "Connect" panel.
  engine::Ref<engine::Text> connectionStatus;
  // Why the last join, create or nickname change did not go through; empty otherwise.
  engine::Ref<engine::Text> lobbyMessage;

  static constexpr float kFirstRetryDelay = 0.5f;
  static constexpr float kMaxRetryDelay = 10.0f;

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
  void OnCreateRoomFailed(net::ErrorCode code, const std::string& message) override;
  void OnDisconnected(const std::string& reason) override;

 private:
  net::RoomClient* Client() const;
  void OpenUrl(const std::string& what, const std::string& url);
  void ShowStatus(const std::string& text);
  void ShowMessage(const std::string& text);
  engine::Routine ReconnectAfter(float delay, std::string reason);
  // Gives the local player a name nobody else in the joined room has.
  void MakeNicknameDistinct();

  int modeListener_ = 0;
  // Connection attempts that failed since the lobby was last joined.
  int failedConnects_ = 0;
};

// Whether `url` may be handed to the system browser: an https address without spaces or
// control characters.
bool IsOpenableUrl(const std::string& url);

}  // namespace hf
