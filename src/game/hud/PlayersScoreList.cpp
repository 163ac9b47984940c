/*
 * Shows the scoreboard while the "Score" button is held. Each press rebuilds the rows before the
 * panel appears, and property changes rebuild them again while it is open. Awake loads the row
 * template that every rebuild needs.
 */
#include "game/hud/PlayersScoreList.h"

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/input/Input.h"
#include "net/client/RoomClient.h"

namespace hf {

engine::Color PlayersScoreList::RowColor(PlayerType type) {
  switch (type) {
    case PlayerType::Human:
      return {0, 0, 1, 1};
    case PlayerType::Zombie:
      return {1, 0, 0, 1};
    case PlayerType::Spectator:
      break;
  }
  // Spectators end up here through the break, as would a value outside the three cases.
  return {1, 235.0f / 255.0f, 4.0f / 255.0f, 1};
}

void PlayersScoreList::Awake() {
  playerListElementTemplate = app().resources().LoadTemplate("PlayerListElement");
}

void PlayersScoreList::Update() {
  engine::GameObject* panel = score_panel.Get();
  if (!panel) return;
  engine::Input& input = app().input();
  if (input.GetButtonDown("Score")) {
    UpdatePlayersList();
    panel->SetActive(true);
  } else if (input.GetButtonUp("Score")) {
    panel->SetActive(false);
  }
}

void PlayersScoreList::OnPlayerPropertiesUpdate(net::Player&, const engine::ValueDict&) {
  // A hidden board can skip the work, because the next press rebuilds it anyway.
  if (engine::GameObject* panel = score_panel.Get(); panel && panel->activeSelf())
    UpdatePlayersList();
}

void PlayersScoreList::UpdatePlayersList() {
  // Old rows go first, so a missing root, template or client leaves an empty board, not an
  // outdated one.
  DestroyPlayerListElements(elements_list);
  engine::Transform* parent = root.Get();
  if (!parent || !playerListElementTemplate) {
    app().log().Error("PlayersScoreList on '" + name() + "' has no root or row template");
    return;
  }
  net::RoomClient* client = net::RoomClient::Of(app());
  if (!client) return;
  // Rows are not filled: one per player, in room order.
  const std::size_t players = client->PlayerList().size();
  for (std::size_t i = 0; i < players; ++i) {
    PlayerListElement* row =
        CreatePlayerListElement(*playerListElementTemplate, *parent, static_cast<int>(i));
    // A row that could not be built is left out, but the later ones keep their own index.
    if (row) elements_list.emplace_back(row);
  }
}

}  // namespace hf
