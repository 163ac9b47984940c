// The lobby's named panels: one is shown at a time, and the one shown last is
// remembered so that a failed join can go back to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace hf {

struct Panel {
  std::string name;
  engine::Ref<engine::GameObject> panel;
};

struct LobbyPanels {
  // In scene order; the first one is the fallback.
  std::vector<Panel> panels;
  std::optional<Panel> previous_panel;

  // Hides every shown panel and shows `name`, remembering it. A name that matches no
  // panel is logged and changes nothing.
  void ActivePanel(const std::string& name);
  // The first panel named exactly `name`; null when there is none.
  const Panel* GetPanelByName(const std::string& name) const;
  // The panel remembered by ActivePanel, else the first one; null with no panels at all.
  const Panel* GetPreviousPanel() const;
};

}  // namespace hf
