// The HUD's context menu: a panel with a title and a numbered list of text entries.
// Tapping an entry closes the panel and hands the entry to the callback of the list.
// The loadout choice and the radio phrases use it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"
#include "engine/ui/Text.h"

namespace hf::engine {
class Template;
}

namespace hf {

using ExecuteWhenReady = std::function<void(std::string)>;

class ContextUIMenu : public engine::Component {
 public:
  // Set at creation.
  static inline engine::AppStatic<engine::Ref<ContextUIMenu>> Instance;

  engine::Ref<engine::GameObject> panel;
  engine::TransformRef root;  // parent of the entries
  engine::Ref<engine::Text> panelName;
  ExecuteWhenReady executeWhenReady;
  const engine::Template* entityTemplate = nullptr;  // the resource "ListEntity"
  std::vector<engine::Ref<engine::GameObject>> entities;

  void Awake() override;

  // Opens the menu titled `name` with the entries of `list`, numbered from 1; `action`
  // replaces any earlier callback.
  void ShowList(std::string name, std::vector<std::string> list, ExecuteWhenReady action);
  // Closes the panel; the entries and the callback stay until the next list.
  void HideList();
  // An entry's button: closes the menu, then runs the callback with the entry.
  void OnSelect(std::string result);

  bool isOpen() const;

 private:
  void ClearEntities();
};

}  // namespace hf
