// The built navigation mesh of one map version: a Detour mesh that nobody changes after
// the build, with the agent it was built for and its ladder and drop links. Shared by
// every planner of that map; planners bring their own queries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bots/nav/NavAgent.h"
#include "bots/nav/PathPlanner.h"
#include "engine/math/Types.h"

class dtNavMesh;

namespace hf::bots {

// A link between two spots of the mesh that is no walk: up or down a ladder (both ways),
// or off a ledge (from `from` down to `to` only).
struct NavLink {
  engine::Vector3 from{0};
  engine::Vector3 to{0};
  NavLinkKind kind = NavLinkKind::Ladder;
};

// Area ids and polygon flags of the mesh.
enum NavArea : unsigned char { kAreaGround = 1, kAreaWater = 2, kAreaLadder = 3, kAreaDrop = 4 };
enum NavFlag : unsigned short {
  kFlagWalk = 1u << 0,
  kFlagSwim = 1u << 1,
  kFlagLadder = 1u << 2,
  kFlagDrop = 1u << 3,
  kFlagIsland = 1u << 4,  // ground no spawn point leads to (a wall top, a roof one jumps onto)
};

class NavMeshData {
 public:
  NavMeshData(std::string mapName, NavAgent agent, dtNavMesh* mesh, std::vector<NavLink> links,
              int polygons);
  ~NavMeshData();
  NavMeshData(const NavMeshData&) = delete;
  NavMeshData& operator=(const NavMeshData&) = delete;

  const std::string& mapName() const { return mapName_; }
  const NavAgent& agent() const { return agent_; }
  const dtNavMesh& mesh() const { return *mesh_; }
  const std::vector<NavLink>& links() const { return links_; }
  // Walkable polygons reachable from the spawn points.
  int polygons() const { return polygons_; }

 private:
  std::string mapName_;
  NavAgent agent_;
  dtNavMesh* mesh_;
  std::vector<NavLink> links_;
  int polygons_;
};

}  // namespace hf::bots
