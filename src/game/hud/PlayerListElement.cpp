/*
 * Builds, fills and removes scoreboard rows. A caller creates rows by index, may fill each through
 * Setup, and hands the whole list back to be destroyed before the next rebuild.
 */
#include "game/hud/PlayerListElement.h"

#include <utility>

#include "engine/core/App.h"
#include "engine/data/ObjectDef.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace hf {

void PlayerListElement::Setup(std::string name, int kill, int death) {
  if (engine::Text* t = nickname.Get()) t->text = std::move(name);
  if (engine::Text* t = kills.Get()) t->text = std::to_string(kill);
  if (engine::Text* t = deaths.Get()) t->text = std::to_string(death);
}

PlayerListElement* CreatePlayerListElement(const engine::Template& rowTemplate,
                                           engine::Transform& root, int index) {
  engine::App& app = root.gameObject().app();
  engine::GameObject* row = app.Instantiate(rowTemplate);
  if (!row) return nullptr;
  row->transform().SetParent(&root);
  // Set after the parent, since keeping the world placement can change the local scale.
  row->transform().SetLocalScale(engine::vec3::One);
  auto* element = row->GetComponent<PlayerListElement>();
  if (!element) {
    app.log().Error("The row \"" + rowTemplate.name + "\" has no PlayerListElement");
    // The object already exists under the root, so it has to go or a row that no list tracks would
    // remain.
    app.Destroy(row);
    return nullptr;
  }
  // A layout group places the rows itself and index is ignored; otherwise a row 30 units high at
  // index 2 goes to y = -60.
  if (root.gameObject().GetComponent<engine::VerticalLayoutGroup>()) {
    engine::VerticalLayoutGroup::Rebuild(&root);
  } else if (auto* rect = row->GetComponent<engine::RectTransform>()) {
    // A root without a layout group gets its rows stacked here, one row height apart.
    rect->SetAnchoredPosition({0.0f, -static_cast<float>(index) * rect->sizeDelta().y});
  }
  return element;
}

void DestroyPlayerListElements(std::vector<engine::Ref<PlayerListElement>>& rows) {
  for (const engine::Ref<PlayerListElement>& row : rows) {
    // A row already gone is skipped.
    if (PlayerListElement* r = row.Get()) r->app().Destroy(&r->gameObject());
  }
  rows.clear();
}

}  // namespace hf
