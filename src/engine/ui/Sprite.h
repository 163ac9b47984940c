// A picture as data: its size in pixels and the texture a renderer would draw it from.
// Nothing headless needs the pixels.
#pragma once

#include <string>

#include "engine/data/DataAsset.h"
#include "engine/math/Types.h"

namespace hf::engine {

class Sprite : public DataAsset {
 public:
  Vector2 size{100, 100};
  std::string texture;
};

}  // namespace hf::engine
