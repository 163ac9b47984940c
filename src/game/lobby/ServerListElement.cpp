/*
 * Fills a room row from a RoomInfo and keeps a copy, which JoinServer later uses to join by name.
 */
#include "game/lobby/ServerListElement.h"

#include "engine/core/App.h"
#include "game/core/PropiertiesKeys.h"
#include "game/lobby/Advertising.h"
#include "game/lobby/Lobby.h"
#include "net/client/RoomClient.h"

namespace hf {
namespace {

std::string StringProperty(const net::RoomInfo& room, const char* key) {
  auto it = room.props.find(key);
  if (it == room.props.end()) return "";
  // A property of another type gives null here and shows as empty text.
  const std::string* s = it->second.get<std::string>();
  return s ? *s : "";
}

void Show(const engine::Ref<engine::Text>& label, std::string text) {
  if (engine::Text* t = label.Get()) t->text = std::move(text);
}

}  // namespace

void ServerListElement::Setup(const net::RoomInfo& entry) {
  room_info = entry;
  Show(server_name, entry.name);
  Show(server_map, StringProperty(entry, PropiertiesKeys::MapKey));
  Show(server_mode, StringProperty(entry, PropiertiesKeys::GameMode));
  Show(server_players, std::to_string(entry.players) + "/" + std::to_string(entry.maxPlayers));
}

void ServerListElement::JoinServer() {
  // The counts date from Setup, so a room that has filled up since passes this test.
  if (room_info.players >= room_info.maxPlayers) return;
  if (Advertising* ads = Advertising::Instance()) ads->ShowInterstitial();
  if (Lobby* lobby = Lobby::Instance()) {
    // Comes before JoinRoom, because Lobby::OnJoinRoomFailed checks whether "Connect" was the last
    // panel and would otherwise be overtaken by this switch.
    lobby->ActivePanel("Connect");
  } else {
    app().log().Error("ServerListElement: no lobby in the scene");
  }
  if (net::RoomClient* client = net::RoomClient::Of(app())) {
    client->JoinRoom(room_info.name);
  } else {
    app().log().Error("ServerListElement: no room network");
  }
}

}  // namespace hf
