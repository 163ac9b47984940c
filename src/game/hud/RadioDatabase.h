// The radio phrases players may send, in the order the radio list shows them.
#pragma once

#include <string>
#include <vector>

#include "engine/data/DataAsset.h"
#include "game/hud/RadioData.h"

namespace hf {

class RadioDatabase : public engine::DataAsset {
 public:
  std::vector<RadioData> radioMessages;

  // The first phrase of that name; null when there is none.
  const RadioData* Find(const std::string& name) const;
};

}  // namespace hf
