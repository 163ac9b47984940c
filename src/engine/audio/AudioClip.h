// A sound as data: its name and length. No samples are needed to honour play times.
#pragma once

#include "engine/data/DataAsset.h"

namespace hf::engine {

class AudioClip : public DataAsset {
 public:
  float length = 1.0f;  // seconds
};

}  // namespace hf::engine
