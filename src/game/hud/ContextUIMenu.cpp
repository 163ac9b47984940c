/*
 * Shows a list of strings as buttons and reports the chosen one. ShowList stores the callback,
 * replaces the entries and activates the panel; a click leads to OnSelect, which closes and
 * empties the menu before it runs the callback.
 */
#include "game/hud/ContextUIMenu.h"

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace hf {

void ContextUIMenu::Awake() {
  Instance.Get(app()) = this;
  entityTemplate = app().resources().LoadTemplate("ListEntity");
  if (!entityTemplate) app().log().Error("ContextUIMenu: no \"ListEntity\" template");
}

bool ContextUIMenu::isOpen() const {
  engine::GameObject* p = panel.Get();
  return p && p->activeSelf();
}

void ContextUIMenu::ClearEntities() {
  for (auto& entity : entities) {
    // The entries are held as Refs, so one that was already destroyed elsewhere is skipped.
    if (engine::GameObject* e = entity.Get()) app().Destroy(e);
  }
  entities.clear();
}

void ContextUIMenu::ShowList(std::string name, std::vector<std::string> list,
                             ExecuteWhenReady action) {
  executeWhenReady = std::move(action);
  if (engine::Text* title = panelName.Get()) title->text = name;
  ClearEntities();
  engine::Transform* parent = root.Get();
  if (entityTemplate) {
    engine::Ref<ContextUIMenu> self(this);
    for (std::size_t i = 0; i < list.size(); ++i) {
      engine::GameObject* entry = app().Instantiate(*entityTemplate, parent);
      if (!entry) continue;
      const std::string& element = list[i];
      if (auto* button = entry->GetComponentInChildren<engine::Button>(true)) {
        // The listener runs long after ShowList has returned, so it owns a copy of the string and
        // holds the menu through a Ref, which is null if the menu is gone by then.
        button->onClick.AddListener([self, element] {
          if (ContextUIMenu* menu = self.Get()) menu->OnSelect(element);
        });
      }
      if (auto* text = entry->GetComponentInChildren<engine::Text>(true)) {
        // The number is for display only: index 0 shows as "1.", but OnSelect receives the bare
        // element.
        text->text = "<color=red>" + std::to_string(i + 1) + ".</color> " + element;
      }
      entities.emplace_back(entry);
    }
  }
  if (parent) engine::VerticalLayoutGroup::Rebuild(parent);
  if (engine::GameObject* p = panel.Get()) p->SetActive(true);
}

void ContextUIMenu::HideList() {
  if (engine::GameObject* p = panel.Get()) p->SetActive(false);
}

void ContextUIMenu::OnSelect(std::string result) {
  // Clearing has to come before the callback, or it would delete the entries of a list the
  // callback opens. The result is passed by value and so outlives the button destroyed here.
  HideList();
  ClearEntities();
  // Copied: the callback may open the next list, which replaces it while it runs.
  ExecuteWhenReady action = executeWhenReady;
  if (action) action(std::move(result));
}

}  // namespace hf
