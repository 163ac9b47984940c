// The colours of the two sides: name bars, kill feed and the aim-target label.
#pragma once

#include "engine/data/DataAsset.h"
#include "engine/math/Types.h"

namespace hf {

class GameData : public engine::DataAsset {
 public:
  engine::Color humanColor;
  engine::Color zombieColor;
};

}  // namespace hf
