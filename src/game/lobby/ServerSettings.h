// The lobby's room list and room creation widgets, set in the scene.
#pragma once

#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"

namespace hf::engine {
class Template;
}

namespace hf {

struct ServerSettings {
  engine::TransformRef server_list_root;
  // Loaded from the resource "ServerListElement" when the lobby starts.
  const engine::Template* server_list_element = nullptr;
  std::vector<engine::Ref<engine::GameObject>> server_list_elements;
  engine::Ref<engine::InputField> server_name;
  engine::Ref<engine::Slider> server_max_player;
  engine::Ref<engine::Dropdown> serverMaps;
  engine::Ref<engine::Dropdown> serverMods;
};

}  // namespace hf
