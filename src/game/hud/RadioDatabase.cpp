/*
 * Finds a phrase by linear scan; the result points into radioMessages itself.
 */
#include "game/hud/RadioDatabase.h"

namespace hf {

const RadioData* RadioDatabase::Find(const std::string& name) const {
  for (const RadioData& data : radioMessages) {
    if (data.name == name) return &data;
  }
  return nullptr;
}

}  // namespace hf
