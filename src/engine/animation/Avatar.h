// A skeleton description as data: the bones an animator binds to, each a path of object
// names below the animator's object ("Hips/Spine/Chest"). A path need not start at a
// direct child: the skeleton may sit deeper (a skin instance under a skin root), and the
// shallowest match wins, active objects before inactive ones.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/data/DataAsset.h"

namespace hf::engine {

class Avatar : public DataAsset {
 public:
  std::vector<std::string> bones;

  // The index of the bone whose path, or last name in the path, is `name`; -1 if none.
  int FindBone(std::string_view name) const {
    for (std::size_t i = 0; i < bones.size(); ++i) {
      std::string_view path = bones[i];
      std::size_t slash = path.rfind('/');
      std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
      if (path == name || last == name) return static_cast<int>(i);
    }
    return -1;
  }
};

}  // namespace hf::engine
