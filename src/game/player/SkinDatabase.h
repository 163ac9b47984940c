// The skins a player may be given: human and zombie bodies, each a template whose root
// carries SkinData. The player properties hold the template names.
#pragma once

#include <vector>

#include "engine/data/DataAsset.h"

namespace hf::engine {
class Template;
}

namespace hf {

class SkinDatabase : public engine::DataAsset {
 public:
  std::vector<const engine::Template*> playerSkins;
  std::vector<const engine::Template*> zombieSkins;
};

}  // namespace hf
