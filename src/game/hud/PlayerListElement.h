// One row of a scoreboard: a player's nickname, kills and deaths. Its background image
// is the Image on the row's own object; the scoreboard greys it for the local player.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"

namespace hf::engine {
class Template;
class Transform;
}  // namespace hf::engine

namespace hf {

class PlayerListElement : public engine::Component {
 public:
  engine::Ref<engine::Text> nickname;
  engine::Ref<engine::Text> deaths;
  engine::Ref<engine::Text> kills;

  // Numbers in plain decimal; a label the row lacks is left out.
  void Setup(std::string name, int kill, int death);
};

// Shared by the scoreboards, which rebuild all their rows at once.
//
// A row made from `rowTemplate` under `root` (world placement kept, unit scale), placed
// `index` rows below the top of the root; null with an error logged when the template
// cannot be built or lacks the row component.
PlayerListElement* CreatePlayerListElement(const engine::Template& rowTemplate,
                                           engine::Transform& root, int index);
// Destroys the rows' objects and empties the list.
void DestroyPlayerListElements(std::vector<engine::Ref<PlayerListElement>>& rows);

}  // namespace hf
