// A bot's way-finder on the map it plays: a planner over the map's navigation mesh.
//
//   std::unique_ptr<NavMesh> planner = NavMesh::ForScene(app.scene());
//
// gives each bot a planner of its own. The mesh behind it is built once per map version
// (the scene's name and a hash of its colliders) per process and shared read-only by
// every App on every thread; each planner holds its own Detour query, so one planner
// serves one bot on one thread at a time. ForScene throws NavBuildError, naming the map,
// when the map has no walkable area: call it when the map loads, before a bot plays, on
// the thread that steps the scene's App (it reads the scene's objects).
//
// Positions are on the walkable surface, where a player's feet are: its origin stands
// half the agent's height above the waypoint. Queries take either (a point is snapped to
// the walkable spot nearest to it).
#pragma once

#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bots/nav/NavAgent.h"
#include "bots/nav/NavBuildError.h"
#include "bots/nav/NavMeshData.h"
#include "bots/nav/PathPlanner.h"

class dtNavMeshQuery;
class dtQueryFilter;

namespace hf::engine {
class Scene;
}

namespace hf::bots {

class NavMesh final : public PathPlanner {
 public:
  // The planner for a loaded map scene, its mesh taken from the process's cache or built
  // now from the scene's colliders for the agent of the scene's player template.
  static std::unique_ptr<NavMesh> ForScene(engine::Scene& scene);

  explicit NavMesh(std::shared_ptr<const NavMeshData> data);
  ~NavMesh() override;
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  // Straight-path corners; a corner is added where the route enters or leaves water, so
  // each step between two waypoints is of one kind. The first waypoint's kind is that of
  // the ground it stands on (Swim for a start in the water).
  bool FindPath(const engine::Vector3& from, const engine::Vector3& to,
                std::vector<NavWaypoint>& out) const override;
  std::optional<engine::Vector3> Nearest(const engine::Vector3& point,
                                         float reach = 4.0f) const override;
  std::optional<engine::Vector3> RandomPoint(std::mt19937& rng) const override;

  // Whether walking straight from `from` to `to` stays on the walkable area all the way
  // (no wall, ledge or gap between them). Both are snapped first.
  bool StraightWalk(const engine::Vector3& from, const engine::Vector3& to) const;
  // Whether the walkable spot nearest to `point` is in the water.
  bool InWater(const engine::Vector3& point) const;

  const std::string& mapName() const { return data_->mapName(); }
  const NavAgent& agent() const { return data_->agent(); }
  // The map's ladders and safe drops, as the mesh links them.
  const std::vector<NavLink>& links() const { return data_->links(); }
  // The shared mesh: the same object for every planner of one map version.
  const std::shared_ptr<const NavMeshData>& shared() const { return data_; }

 private:
  // The nearest polygon (0 for none) and the spot on it.
  unsigned long long Snap(const engine::Vector3& point, float reach, engine::Vector3& out,
                          float height = 0) const;
  // How one moves through a polygon: its area's kind.
  NavLinkKind KindAt(unsigned long long ref) const;

  std::shared_ptr<const NavMeshData> data_;
  dtNavMeshQuery* query_;
  std::unique_ptr<dtQueryFilter> filter_;
};

}  // namespace hf::bots
