// The navigation meshes of this process, one per map version (scene name, hash of what
// the mesh is built from, and the agent): each is built once, by the first caller, while
// callers for the same version wait for it and callers for other maps build alongside.
// Safe to use from any thread.
#pragma once

#include <memory>

#include "bots/nav/NavAgent.h"
#include "bots/nav/NavMeshData.h"
#include "bots/nav/NavSource.h"

namespace hf::bots {

class NavMeshCache {
 public:
  // The shared mesh for `source`, built now if no caller has built it yet. A build that
  // failed throws its NavBuildError again for every caller.
  static std::shared_ptr<const NavMeshData> Get(const NavSource& source, const NavAgent& agent);
};

}  // namespace hf::bots
