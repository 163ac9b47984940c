/*
 * Drives the lobby from connecting to entering a match. Awake fills the mode and map selectors,
 * settles the nickname and connects; the network callbacks then switch between the panels.
 * Creating or joining a room ends in OnJoinedRoom, which makes the nickname distinct and loads the
 * room's map. A lost connection goes through OnDisconnected, which calls Connect at once or after
 * a growing wait, counted in failedConnects_ until the lobby is reached again. Panel changes made
 * through Lobby::ActivePanel clear the message line, so a message has to be shown after the
 * switch.
 */
#include "game/lobby/Lobby.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/settings/SettingsStore.h"
#include "engine/ui/VerticalLayoutGroup.h"
#include "game/core/GameExtensions.h"
#include "game/core/GameVersion.h"
#include "game/core/Nickname.h"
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
  // The cap comes before the cast, since converting a float that does not fit the byte is
  // undefined: 300 gives 255, and 7.9 gives 7.
  return static_cast<std::uint8_t>(std::min(value, 255.0f));
}

}  // namespace

// Looked up on each call and not kept. The result can be null, and the callers here test it before
// use.
net::RoomClient* Lobby::Client() const {
  return net::RoomClient::Of(app());
}

void Lobby::Awake() {
  serverSettings.server_list_element = app().resources().LoadTemplate("ServerListElement");
  gameModeDatabase = GameExtensions::GameModeDatabase();
  // The selectors are filled before the listener below is added, as SetupGameModeData calls
  // UpdateMapsList itself. The nickname comes before Connect, so the client already has its name
  // when it starts connecting.
  SetupGameModeData();
  CheckNickName();
  Connect();
  if (engine::Dropdown* mods = serverSettings.serverMods.Get()) {
    // The new index is not needed: UpdateMapsList reads the selection itself.
    modeListener_ = mods->onValueChanged.AddListener([this](int) { UpdateMapsList(); });
  }
}

void Lobby::OnDestroy() {
  // The listener holds a bare pointer to this Lobby, so it must be removed before the component
  // goes. A modeListener_ of 0 means that none was added.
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
  // The random pick ranges over the selector's whole option list, not just the names added here,
  // because the options are not cleared first.
  mods->SetValue(app().random().Range(0, static_cast<int>(mods->options().size())));
  UpdateMapsList();
}

// Refills the map selector for the chosen mode and picks a map at random. The mode is found by its
// shown name, not by its index: SetupGameModeData leaves out null database entries, so selector
// and database indexes can differ.
void Lobby::UpdateMapsList() {
  engine::Dropdown* maps = serverSettings.serverMaps.Get();
  engine::Dropdown* mods = serverSettings.serverMods.Get();
  if (!maps || !mods) {
    app().log().Error("Lobby: no map or game mode selector");
    return;
  }
  // Cleared before the mode is looked up, so an unknown mode leaves an empty list instead of the
  // maps of the previous one.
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

// Takes the stored nickname if something is left of it after cleaning. Otherwise it makes up a
// name and stores it, so the next start finds the same one.
void Lobby::CheckNickName() {
  engine::InputField* field = nicknameSettings.nick_name.Get();
  if (!field) {
    app().log().Error("Lobby: no nickname field");
    return;
  }
  engine::SettingsStore& store = app().settings();
  const std::string& key = nicknameSettings.key;
  // A stored name from before the nickname rules may be blank or too long.
  std::string stored = store.HasKey(key) ? CleanNickname(store.GetString(key)) : "";
  if (!stored.empty()) {
    field->SetText(stored);
  } else {
    int n = app().random().Range(0, nicknameSettings.random_range_max);
    field->SetText("Noob" + std::to_string(n));
    store.SetString(key, field->text());
  }
  if (net::RoomClient* client = Client()) client->SetNickName(field->text());
}

// Cleans the entered name and puts it in the field, the settings and the client. A name that
// cleans to nothing is refused: the settings and the client keep the old one.
void Lobby::SetNickname(std::string value) {
  engine::InputField* field = nicknameSettings.nick_name.Get();
  std::string name = CleanNickname(value);
  if (name.empty()) {
    ShowMessage("A nickname needs at least one letter");
    // The field shows the name still in use again.
    net::RoomClient* client = Client();
    if (field) field->SetTextWithoutNotify(client ? client->NickName() : "");
    return;
  }
  // Corrected without notifying, so that the correction does not raise another change event for
  // the same edit.
  if (field && field->text() != name) field->SetTextWithoutNotify(name);
  ShowMessage("");
  app().settings().SetString(nicknameSettings.key, name);
  if (net::RoomClient* client = Client()) client->SetNickName(name);
}

void Lobby::Connect() {
  // Ends a countdown that is still waiting, which would otherwise connect a second time.
  StopCoroutine("Reconnect");
  ActivePanel("Connect");
  net::RoomClient* client = Client();
  if (!client) {
    app().log().Error("Lobby: no room network");
    ShowStatus("No room network");
    return;
  }
  ShowStatus("Connecting...");
  client->logLevel = net::NetworkLogLevel::Full;
  if (client->ConnectUsingSettings(ApplicationVersion())) return;
  // A lobby loaded while the connection is still up has nothing to wait for.
  if (client->InLobby()) OnJoinedLobby();
}

void Lobby::OnJoinedLobby() {
  // The retry count is reset here and not when a connection opens, so a connection that drops
  // before reaching the lobby still counts as a failure.
  failedConnects_ = 0;
  StopCoroutine("Reconnect");
  if (net::RoomClient* client = Client()) client->automaticallySyncScene = true;
  ActivePanel("MainMenu");
}

void Lobby::ActivePanel(std::string name) {
  // A message belongs to the panel it was given on.
  ShowMessage("");
  lobbyPanels.ActivePanel(name);
}

// Goes straight to lobbyPanels, so unlike Lobby::ActivePanel it leaves the current message
// standing.
void Lobby::ActivePriviousPanel() {
  const Panel* previous = lobbyPanels.GetPreviousPanel();
  if (!previous) {
    app().log().Error("Lobby: no panels");
    return;
  }
  // The name is copied first, because the pointer comes from the same lobbyPanels that the next
  // call changes.
  std::string name = previous->name;
  lobbyPanels.ActivePanel(name);
}

// Rebuilds the room list from scratch. The old rows are removed before the test for an empty list,
// so they also vanish when the last room closes.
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
    // Recorded before its component is checked, so that even a row that cannot be set up is
    // destroyed on the next refresh.
    serverSettings.server_list_elements.push_back(row);
    row->transform().SetParent(root, true);
    // Scale and position are relative to the parent, so they are set after the row has been
    // attached to the list root.
    row->transform().SetLocalScale(engine::Vector3(1.0f));
    row->transform().SetLocalPosition(engine::Vector3(0.0f));
    if (ServerListElement* element = row->GetComponent<ServerListElement>()) {
      element->Setup(entry);
    } else {
      app().log().Error("Lobby: the room row has no ServerListElement");
    }
  }
  // The list root's layout group stacks the rows; placed now, so a row can be used at once.
  engine::VerticalLayoutGroup::Rebuild(root);
}

// Creates a room from the widgets' current values; the outcome arrives later through the
// callbacks. OnJoinedRoom takes the level from the room's properties, not from the selector.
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
  // Seconds to milliseconds, limited to one hour: 60 gives 60000, and the largest result, 3600000,
  // fits 32 bits. A negative value becomes 0 before the unsigned cast, which could not represent
  // it.
  options.playerTtlMs = static_cast<std::uint32_t>(std::clamp(playerTtl, 0.0f, 3600.0f) * 1000.0f);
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
  // The name is settled before the level loads, so the match starts with the one that is distinct
  // in this room.
  MakeNicknameDistinct();
  std::string map = RoomProperties::GetMap();
  if (map.empty()) {
    app().log().Error("Lobby: the room has no \"Map\" to load");
    return;
  }
  client->LoadLevel(map);
}

void Lobby::MakeNicknameDistinct() {
  net::RoomClient* client = Client();
  if (!client) return;
  // Only the one who joins later changes: whoever was in the room first keeps the
  // name that the others already know. The device keeps the name the player chose.
  std::vector<std::string> taken;
  for (net::Player* p : client->PlayerListOthers()) {
    // Names of inactive players are not counted as taken.
    if (!p->isInactive) taken.push_back(p->nickName);
  }
  std::string mine = client->NickName();
  std::string distinct = DistinctNickname(mine, taken);
  if (distinct == mine) return;
  app().log().Info("Lobby: the name " + mine + " is taken in this room; playing as " + distinct);
  client->SetNickName(distinct);
}

// Leaves the panel first and shows the message last, since switching to "MainMenu" clears the
// message line.
void Lobby::OnJoinRoomFailed(net::ErrorCode, const std::string& message) {
  // A join from a room row remembered "Connect", which has no controls: the room list
  // is where the player can go on from.
  const Panel* previous = lobbyPanels.GetPreviousPanel();
  if (previous && previous->name == "Connect") {
    ActivePanel("MainMenu");
  } else {
    ActivePriviousPanel();
  }
  ShowMessage("Could not join the room: " + message);
}

// Stays on the open panel unless the previous one was "Connect"; a failed join, by contrast, goes
// back to the previous panel.
void Lobby::OnCreateRoomFailed(net::ErrorCode, const std::string& message) {
  const Panel* previous = lobbyPanels.GetPreviousPanel();
  if (previous && previous->name == "Connect") ActivePanel("MainMenu");
  ShowMessage("Could not create the room: " + message);
}

void Lobby::OnDisconnected(const std::string& reason) {
  // The first attempt after a working connection goes at once; each further failure
  // waits twice as long as the one before, up to kMaxRetryDelay.
  float delay = 0;
  if (failedConnects_ > 0) {
    // With failedConnects_ at 1, 2 and 3 the wait is 1, 2 and 4 times kFirstRetryDelay. However
    // large the power grows, the minimum holds it at kMaxRetryDelay.
    delay = std::min(kMaxRetryDelay,
                     kFirstRetryDelay * std::pow(2.0f, static_cast<float>(failedConnects_ - 1)));
  }
  ++failedConnects_;
  if (delay <= 0) {
    Connect();
    return;
  }
  ActivePanel("Connect");
  // Stops an earlier countdown, so that one at most is running.
  StopCoroutine("Reconnect");
  StartCoroutine("Reconnect", ReconnectAfter(delay, reason));
}

// Counts down on the status line in steps of up to a second: a delay of 2.5 shows 3, 2 and 1, with
// waits of 1, 1 and 0.5 seconds. The reason is taken by value because the coroutine outlives the
// call that started it.
engine::Routine Lobby::ReconnectAfter(float delay, std::string reason) {
  float left = delay;
  while (left > 0) {
    ShowStatus("No connection to the server (" + reason + "). Trying again in " +
               std::to_string(static_cast<int>(std::ceil(left))) + " s");
    float step = std::min(left, 1.0f);
    co_await engine::Wait(step);
    left -= step;
  }
  // Must stay the last step, as Connect stops the coroutine "Reconnect", which is this one.
  Connect();
}

void Lobby::ShowStatus(const std::string& text) {
  if (engine::Text* label = connectionStatus.Get()) label->text = text;
}

// An empty text clears the label and is not logged. Other texts reach the log even when there is
// no label.
void Lobby::ShowMessage(const std::string& text) {
  if (engine::Text* label = lobbyMessage.Get()) label->text = text;
  if (!text.empty()) app().log().Info("Lobby: " + text);
}

void Lobby::OpenPrivacyPolicy() {
  OpenUrl("privacy policy", privacyPolicyUrl);
}

void Lobby::OpenGooglePlayAppPage() {
  OpenUrl("store page", googlePlayAppPageUrl);
}

// Hands an address over by logging it, so the wording of that log line is what the platform
// depends on. An address that IsOpenableUrl refuses is logged as an error and goes no further.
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
    // Where char is signed, bytes from 0x80 up are negative and would pass as below 0x20; the cast
    // keeps them apart from the control characters and the space refused here.
    auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F;
  });
}

}  // namespace hf
