/*
 * Creates and joins rooms by working the lobby's own widgets, and reports a refusal as text for
 * the caller to show. ReadyLobby comes first, since the other two actions need the Lobby it
 * returns. CreateRoom sets the selectors, slider and name field in turn and then calls
 * CreateServer; JoinRoom rebuilds the room rows and uses the matching one. Neither checks
 * afterwards that the phone really got into a room.
 */
#include "sim/LobbyDriver.h"

#include "engine/core/App.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "game/lobby/Lobby.h"
#include "game/lobby/ServerListElement.h"
#include "net/client/RoomClient.h"

namespace hf::sim {
namespace {

// The lobby scene's panel with the room creation widgets.
constexpr const char* kCreatePanel = "CreateServer";

// An option that is already selected counts as done without touching the selector, so it succeeds
// even where a change would be refused. Matching is by exact text, and the first match decides.
std::string Choose(engine::Dropdown* dropdown, const char* what, const std::string& option) {
  if (!dropdown) return std::string("the lobby has no ") + what + " selector";
  const auto& options = dropdown->options();
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].text != option) continue;
    if (dropdown->value() == static_cast<int>(i)) return "";
    if (!dropdown->Choose(static_cast<int>(i)))
      return std::string("the ") + what + " selector cannot be used now";
    return "";
  }
  std::string offered;
  for (const auto& o : options) offered += (offered.empty() ? "" : ", ") + o.text;
  return std::string("the ") + what + " selector offers no '" + option +
         "' (it offers: " + offered + ")";
}

}  // namespace

Lobby* ReadyLobby(engine::App& app, net::RoomClient& client) {
  if (!client.InLobby() || app.sceneLoadPending()) return nullptr;
  engine::AppScope scope(app);
  return Lobby::Instance();
}

bool RoomListed(const net::RoomClient& client, const std::string& name) {
  for (const net::RoomInfo& room : client.RoomList()) {
    if (room.name == name) return true;
  }
  return false;
}

std::string CreateRoom(engine::App& app, Lobby& lobby, const RoomRequest& request) {
  engine::AppScope scope(app);
  ServerSettings& s = lobby.serverSettings;
  lobby.ActivePanel(kCreatePanel);
  // The mode first: choosing it refills the map selector.
  if (!request.mode.empty()) {
    // An early return here or below leaves the panel open and the widgets set so far as they are;
    // nothing is rolled back.
    if (std::string e = Choose(s.serverMods.Get(), "game mode", request.mode); !e.empty()) return e;
  }
  if (!request.map.empty()) {
    if (std::string e = Choose(s.serverMaps.Get(), "map", request.map); !e.empty()) return e;
  }
  if (request.size > 0) {
    engine::Slider* slider = s.server_max_player.Get();
    if (!slider) return "the lobby has no max-players slider";
    float size = static_cast<float>(request.size);
    // The slider is dragged only when it stands elsewhere, so a size it already shows cannot fail.
    if (slider->value() != size && !slider->Drag(size))
      return "the max-players slider cannot be used now";
  }
  if (!request.name.empty()) {
    engine::InputField* field = s.server_name.Get();
    if (!field) return "the lobby has no room name field";
    if (!field->Submit(request.name)) return "the room name field cannot be used now";
  }
  lobby.CreateServer();
  return "";
}

std::string JoinRoom(engine::App& app, Lobby& lobby, const std::string& name) {
  engine::AppScope scope(app);
  // The refresh control rebuilds the rows from the room list the client holds.
  lobby.UpdateServerList();
  for (const engine::Ref<engine::GameObject>& row : lobby.serverSettings.server_list_elements) {
    engine::GameObject* go = row.Get();
    ServerListElement* element = go ? go->GetComponent<ServerListElement>() : nullptr;
    if (!element || element->room_info.name != name) continue;
    // A room counts as full from equality on: 8 players of 8 is refused, 7 of 8 goes through.
    if (element->room_info.players >= element->room_info.maxPlayers) {
      return "the room '" + name + "' is full";
    }
    element->JoinServer();
    return "";
  }
  return "the room list shows no room '" + name + "'";
}

}  // namespace hf::sim
