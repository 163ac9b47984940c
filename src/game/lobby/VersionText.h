// Shows the application's version on the text label of its object.
#pragma once

#include "engine/core/Component.h"

namespace hf {

class VersionText : public engine::Component {
 public:
  void Awake() override;
};

}  // namespace hf
