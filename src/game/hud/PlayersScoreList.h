// A plainer scoreboard with a panel of its own: while "Score" is held it shows one row
// for every player of the room in room order, spectators too. Its rows carry no labels;
// the match HUD's board is ScoreManager.
#pragma once

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"
#include "engine/math/Types.h"
#include "game/core/PlayerType.h"
#include "game/hud/PlayerListElement.h"
#include "net/client/NetworkCallbacks.h"

namespace hf::engine {
class Template;
}

namespace hf {

class PlayersScoreList : public net::NetworkBehaviour {
 public:
  engine::Ref<engine::GameObject> score_panel;
  engine::TransformRef root;  // parent of the rows
  std::vector<engine::Ref<PlayerListElement>> elements_list;
  const engine::Template* playerListElementTemplate = nullptr;  // the resource "PlayerListElement"

  // The colour a row of this side is meant to have; rows do not show it yet.
  static engine::Color RowColor(PlayerType type);

  void Awake() override;
  void Update() override;
  void OnPlayerPropertiesUpdate(net::Player& player, const engine::ValueDict& changed) override;

  void UpdatePlayersList();
};

}  // namespace hf
