/*
 * Switches panels by hiding the active ones and then showing the target; GetPreviousPanel gives
 * the panel activated last, even while it is still on view.
 */
#include "game/lobby/LobbyPanels.h"

#include "engine/core/App.h"

namespace hf {

void LobbyPanels::ActivePanel(const std::string& name) {
  const Panel* target = GetPanelByName(name);
  if (!target) {
    engine::Debug::LogError("Lobby: no panel named '" + name + "'");
    return;
  }
  // Copied first, so the target survives any change to `panels` while others are being hidden.
  Panel shown = *target;
  for (const Panel& p : panels) {
    if (engine::GameObject* go = p.panel.Get(); go && go->activeSelf()) go->SetActive(false);
  }
  previous_panel = shown;
  if (engine::GameObject* go = shown.panel.Get()) go->SetActive(true);
}

const Panel* LobbyPanels::GetPanelByName(const std::string& name) const {
  for (const Panel& p : panels) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const Panel* LobbyPanels::GetPreviousPanel() const {
  if (previous_panel) return &*previous_panel;
  return panels.empty() ? nullptr : &panels.front();
}

}  // namespace hf
