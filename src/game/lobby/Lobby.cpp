#include "game/lobby/Lobby.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/settings/SettingsStore.h"
#include "game/core/GameExtensions.h"
#include "game/core/GameVersion.h"
#include "game/core/PropiertiesKeys.h"
#include "game/core/RoomProperties.h"
#include "game/lobby/ServerListElement.h"
#include "game/match/GameModeDatabase.h"
#include "net/client/RoomClient.h"

namespace hf {
namespace {

// A float slider value as a room's player count: truncated, and kept inside a byte so
// that an out-of-range value cannot wrap.
std::uint8_t ToPlayerCount(float value) {
  if (!(value > 0)) return 0;  // also NaN
  return static_cast<std::uint8_t>(std::min(value, 255.0f));
}

}  // namespace

net::RoomClient* Lobby::Client() const {
  return net::RoomClient::Of(app());
}

void Lobby::Awake() {
  serverSettings.server_list_element = app().resources().LoadTemplate("ServerListElement");
  gameModeDatabase = GameExtensions::GameModeDatabase();
  SetupGameModeData();
  CheckNickName();
  Connect();
  if (engine::Dropdown* mods = serverSettings.serverMods.Get()) {
    // The new index is not needed: UpdateMapsList reads the selection itself.
    modeListener_ = mods->onValueChanged.AddListener([this](int) { UpdateMapsList(); });
  }
}

void Lobby::OnDestroy() {
  if (engine::Dropdown* mods = serverSettings.serverMods.Get(); mods && modeListener_) {
    mods->onValueChanged.RemoveListener(modeListener_);
  }
  modeListener_ = 0;
}

void Lobby::SetupGameModeData() {
  engine::Dropdown* mods = serverSettings.serverMods.Get();
  if (!mods) {
    app().log().Error("Lobby: no game mode selector");
    return;
  }
  std::vector<std::string> names;
  if (gameModeDatabase) {
    for (const GameModeData* mode : gameModeDatabase->gameMods) {
      if (mode) names.push_back(mode->name());
    }
  } else {
    app().log().Error("Lobby: no game mode database");
  }
  mods->AddOptions(names);
  mods->SetValue(app().random().Range(0, static_cast<int>(mods->options().size())));
  UpdateMapsList();
}

void Lobby::UpdateMapsList() {
  engine::Dropdown* maps = serverSettings.serverMaps.Get();
  engine::Dropdown* mods = serverSettings.serverMods.Get();
  if (!maps || !mods) {
    app().log().Error("Lobby: no map or game mode selector");
    return;
  }
  maps->ClearOptions();
  std::string modeName = mods->selectedText();
  const GameModeData* mode = gameModeDatabase ? gameModeDatabase->GetMode(modeName) : nullptr;
  if (!mode) {
    app().log().Error("Lobby: no game mode named '" + modeName + "'");
    maps->RefreshShownValue();
    return;
  }
  maps->AddOptions(mode->maps);
  maps->SetValue(app().random().Range(0, static_cast<int>(maps->options().size())));
  maps->RefreshShownValue();
}

void Lobby::CheckNickName() {
  engine::InputField* field = nicknameSettings.nick_name.Get();
  if (!field) {
    app().log().Error("Lobby: no nickname field");
    return;
  }
  engine::SettingsStore& store = app().settings();
  const std::string& key = nicknameSettings.key;
  if (store.HasKey(key)) {
    field->SetText(store.GetString(key));
  } else {
    int n = app().random().Range(0, nicknameSettings.random_range_max);
    field->SetText("Noob" + std::to_string(n));
    store.SetString(key, field->text());
  }
  if (net::RoomClient* client = Client()) client->SetNickName(field->text());
}

void Lobby::SetNickname(std::string value) {
  app().settings().SetString(nicknameSettings.key, value);
  if (net::RoomClient* client = Client()) client->SetNickName(value);
}

void Lobby::Connect() {
  ActivePanel("Connect");
  net::RoomClient* client = Client();
  if (!client) {
    app().log().Error("Lobby: no room network");
    return;
  }
  client->logLevel = net::NetworkLogLevel::Full;
  if (client->ConnectUsingSettings(ApplicationVersion())) return;
  // A lobby loaded while the connection is still up has nothing to wait for.
  if (client->InLobby()) OnJoinedLobby();
}

void Lobby::OnJoinedLobby() {
  if (net::RoomClient* client = Client()) client->automaticallySyncScene = true;
  ActivePanel("MainMenu");
}

void Lobby::ActivePanel(std::string name) {
  lobbyPanels.ActivePanel(name);
}

void Lobby::ActivePriviousPanel() {
  const Panel* previous = lobbyPanels.GetPreviousPanel();
  if (!previous) {
    app().log().Error("Lobby: no panels");
    return;
  }
  std::string name = previous->name;
  lobbyPanels.ActivePanel(name);
}

void Lobby::UpdateServerList() {
  net::RoomClient* client = Client();
  if (!client) {
    app().log().Error("Lobby: no room network");
    return;
  }
  std::vector<net::RoomInfo> rooms = client->RoomList();
  for (const engine::Ref<engine::GameObject>& row : serverSettings.server_list_elements) {
    if (engine::GameObject* go = row.Get()) app().Destroy(go);
  }
  serverSettings.server_list_elements.clear();
  if (rooms.empty()) return;
  const engine::Template* rowTemplate = serverSettings.server_list_element;
  if (!rowTemplate) {
    app().log().Error("Lobby: no room row template 'ServerListElement'");
    return;
  }
  engine::Transform* root = serverSettings.server_list_root.Get();
  for (const net::RoomInfo& entry : rooms) {
    engine::GameObject* row = app().Instantiate(*rowTemplate);
    if (!row) continue;
    serverSettings.server_list_elements.push_back(row);
    row->transform().SetParent(root, true);
    row->transform().SetLocalScale(engine::Vector3(1.0f));
    row->transform().SetLocalPosition(engine::Vector3(0.0f));
    if (ServerListElement* element = row->GetComponent<ServerListElement>()) {
      element->Setup(entry);
    } else {
      app().log().Error("Lobby: the room row has no ServerListElement");
    }
  }
}

void Lobby::CreateServer() {
  net::RoomClient* client = Client();
  engine::Slider* maxPlayers = serverSettings.server_max_player.Get();
  engine::Dropdown* maps = serverSettings.serverMaps.Get();
  engine::Dropdown* mods = serverSettings.serverMods.Get();
  engine::InputField* name = serverSettings.server_name.Get();
  if (!client || !maxPlayers || !maps || !mods || !name) {
    app().log().Error("Lobby: cannot create a room without the room network and its widgets");
    return;
  }
  net::RoomOptions options;
  options.maxPlayers = ToPlayerCount(maxPlayers->value());
  options.customRoomProperties[PropiertiesKeys::MapKey] = engine::Value(maps->selectedText());
  options.customRoomProperties[PropiertiesKeys::GameMode] = engine::Value(mods->selectedText());
  options.customRoomPropertiesForLobby = {PropiertiesKeys::MapKey, PropiertiesKeys::GameMode};
  std::string roomName = name->text();
  if (roomName.empty()) roomName = "Room " + std::to_string(app().random().Range(1, 10000));
  client->CreateRoom(roomName, options);
}

void Lobby::OnJoinedRoom() {
  net::RoomClient* client = Client();
  if (!client) return;
  std::string map = RoomProperties::GetMap();
  if (map.empty()) {
    app().log().Error("Lobby: the room has no \"Map\" to load");
    return;
  }
  client->LoadLevel(map);
}

void Lobby::OnJoinRoomFailed(net::ErrorCode, const std::string&) {
  ActivePriviousPanel();
}

void Lobby::OnDisconnected(const std::string&) {
  Connect();
}

void Lobby::OpenPrivacyPolicy() {
  OpenUrl("privacy policy", privacyPolicyUrl);
}

void Lobby::OpenGooglePlayAppPage() {
  OpenUrl("store page", googlePlayAppPageUrl);
}

void Lobby::OpenUrl(const std::string& what, const std::string& url) {
  if (!IsOpenableUrl(url)) {
    app().log().Error("Lobby: the " + what + " address '" + url + "' is not an https address");
    return;
  }
  // The engine has no browser of its own: the platform that runs the App reads this line.
  app().log().Info("Opening in the system browser: " + url);
}

bool IsOpenableUrl(const std::string& url) {
  static constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size() || url.compare(0, kScheme.size(), kScheme) != 0) return false;
  return std::none_of(url.begin(), url.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F;
  });
}

}  // namespace hf
