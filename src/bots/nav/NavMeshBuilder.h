// Builds the navigation mesh of a map with Recast: the solid triangles are voxelised for
// the agent's size, step and slope, water becomes swimming area (its surface joins the
// ground around it), ladders become two-way links from foot to top and ledges a player
// may drop off unhurt become one-way links. Ground that no spawn point leads to is kept
// out of every query.
#pragma once

#include <memory>

#include "bots/nav/NavAgent.h"
#include "bots/nav/NavMeshData.h"
#include "bots/nav/NavSource.h"

namespace hf::bots {

// Throws NavBuildError, naming the map, when nothing walkable comes out of it.
std::shared_ptr<const NavMeshData> BuildNavMesh(const NavSource& source, const NavAgent& agent);

}  // namespace hf::bots
