// The nickname field and where the device keeps the nickname.
#pragma once

#include <string>

#include "engine/core/Object.h"
#include "engine/ui/InputField.h"

namespace hf {

struct NicknameSettings {
  engine::Ref<engine::InputField> nick_name;
  // A generated nickname is "Noob" and a number below this.
  int random_range_max = 4;
  std::string key = "PlayerName";
};

}  // namespace hf
