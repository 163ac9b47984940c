/*
 * Looks a tag up by position in two parallel lists; the first match wins.
 */
#include "engine/effects/SceneLook.h"

namespace hf::engine {

const Color* SceneLook::ColorOf(const std::string& tag) const {
  for (std::size_t i = 0; i < surfaceTags.size() && i < surfaceColors.size(); ++i) {
    if (surfaceTags[i] == tag) return &surfaceColors[i];
  }
  return nullptr;
}

}  // namespace hf::engine
