#include "bots/nav/NavMesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>

#include "bots/nav/NavMeshCache.h"
#include "bots/nav/NavSource.h"
#include "engine/core/App.h"
#include "engine/core/Scene.h"

namespace hf::bots {

namespace {

using engine::Vector3;

constexpr int kMaxPolys = 1024;
constexpr int kMaxCorners = 512;
// Closer than this on the plan counts as the same spot.
constexpr float kTouching = 0.05f;
// The step length of a straight walk's check: well under the gap a wall leaves in the mesh.
constexpr float kStride = 0.2f;
// How far up or down a start on a ladder looks for the ground.
constexpr float kLadderReach = 12.0f;
// Swimming is a third of walking speed; ladders and drops are quick.
constexpr float kWaterCost = 3.0f;

// Detour draws random numbers through a plain function; it reads the caller's generator.
thread_local std::mt19937* tRandom = nullptr;
float DrawUnit() {
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(*tRandom);
}

float Flat(const Vector3& a, const Vector3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

}  // namespace

std::unique_ptr<NavMesh> NavMesh::ForScene(engine::Scene& scene) {
  NavSource source = NavSource::FromScene(scene);
  NavAgent agent = NavAgent::FromPlayerTemplate(scene.app());
  return std::make_unique<NavMesh>(NavMeshCache::Get(source, agent));
}

NavMesh::NavMesh(std::shared_ptr<const NavMeshData> data)
    : data_(std::move(data)),
      query_(dtAllocNavMeshQuery()),
      filter_(std::make_unique<dtQueryFilter>()) {
  if (!query_ || dtStatusFailed(query_->init(&data_->mesh(), 2048))) {
    dtFreeNavMeshQuery(query_);
    throw NavBuildError("navigation mesh of map '" + data_->mapName() + "': no memory for a query");
  }
  filter_->setIncludeFlags(kFlagWalk | kFlagSwim | kFlagLadder | kFlagDrop);
  filter_->setExcludeFlags(kFlagIsland);
  filter_->setAreaCost(kAreaWater, kWaterCost);
}

NavMesh::~NavMesh() {
  dtFreeNavMeshQuery(query_);
}

unsigned long long NavMesh::Snap(const Vector3& point, float reach, Vector3& out,
                                 float height) const {
  dtPolyRef ref = 0;
  // Tall enough to find the floor under a standing player's origin.
  float half[3] = {reach, std::max({reach, height, data_->agent().height}), reach};
  if (dtStatusFailed(query_->findNearestPoly(&point.x, half, filter_.get(), &ref, &out.x)))
    return 0;
  return ref;
}

NavLinkKind NavMesh::KindAt(unsigned long long ref) const {
  unsigned char area = 0;
  data_->mesh().getPolyArea(ref, &area);
  switch (area) {
    case kAreaWater:
      return NavLinkKind::Swim;
    case kAreaLadder:
      return NavLinkKind::Ladder;
    case kAreaDrop:
      return NavLinkKind::Drop;
    default:
      return NavLinkKind::Walk;
  }
}

bool NavMesh::FindPath(const Vector3& from, const Vector3& to,
                       std::vector<NavWaypoint>& out) const {
  out.clear();
  Vector3 start, end;
  dtPolyRef startRef = Snap(from, 4.0f, start);
  // Halfway up a tall ladder both ends are far below and above: look farther up and down.
  if (!startRef) startRef = Snap(from, 4.0f, start, kLadderReach);
  if (!startRef) return false;
  dtPolyRef endRef = Snap(to, 4.0f, end);
  dtPolyRef polys[kMaxPolys];
  int count = 0;
  if (endRef) {
    query_->findPath(startRef, endRef, &start.x, &end.x, filter_.get(), polys, &count, kMaxPolys);
  }
  if (count == 0) {
    // The goal is nowhere near the walkable area: the route is the snapped start alone.
    out.push_back({start, KindAt(startRef)});
    return true;
  }
  if (polys[count - 1] != endRef) {
    // Partial route: end at the reachable spot nearest to the goal.
    query_->closestPointOnPoly(polys[count - 1], &to.x, &end.x, nullptr);
  }
  float corners[kMaxCorners * 3];
  unsigned char flags[kMaxCorners];
  dtPolyRef refs[kMaxCorners];
  int n = 0;
  query_->findStraightPath(&start.x, &end.x, polys, count, corners, flags, refs, &n, kMaxCorners,
                           DT_STRAIGHTPATH_AREA_CROSSINGS);
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    NavWaypoint w;
    w.position = Vector3(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
    // The step to corner i runs through the polygon entered at corner i - 1.
    w.kind = KindAt(i == 0 ? startRef : refs[i - 1]);
    if (i > 0 && !(flags[i - 1] & DT_STRAIGHTPATH_OFFMESH_CONNECTION) &&
        (w.kind == NavLinkKind::Ladder || w.kind == NavLinkKind::Drop)) {
      w.kind = NavLinkKind::Walk;
    }
    // Corners repeat where an area change falls on a corner; the step after the repeat
    // still takes its kind from the polygon entered there.
    if (!out.empty() && glm::length(out.back().position - w.position) < 1e-4f) continue;
    out.push_back(w);
  }
  return !out.empty();
}

std::optional<Vector3> NavMesh::Nearest(const Vector3& point, float reach) const {
  Vector3 p;
  dtPolyRef ref = 0;
  float half[3] = {reach, reach, reach};
  if (dtStatusFailed(query_->findNearestPoly(&point.x, half, filter_.get(), &ref, &p.x)) || !ref) {
    return std::nullopt;
  }
  if (glm::length(p - point) > reach) return std::nullopt;
  return p;
}

std::optional<Vector3> NavMesh::RandomPoint(std::mt19937& rng) const {
  tRandom = &rng;
  dtPolyRef ref = 0;
  Vector3 p;
  dtStatus status = query_->findRandomPoint(filter_.get(), DrawUnit, &ref, &p.x);
  tRandom = nullptr;
  if (dtStatusFailed(status) || !ref) return std::nullopt;
  return p;
}

bool NavMesh::StraightWalk(const Vector3& from, const Vector3& to) const {
  Vector3 a, b;
  if (!Snap(from, 1.0f, a) || !Snap(to, 1.0f, b)) return false;
  // Walked in short steps, each of which must stay on the walkable area and go no higher
  // or lower than a step. (A Detour ray would do on open ground, but route corners hug the
  // area's edge, where a ray along the edge leaves it at once.)
  const float climb = data_->agent().climb;
  const int steps = std::max(1, static_cast<int>(std::ceil(Flat(a, b) / kStride)));
  Vector3 at = a;
  for (int i = 1; i <= steps; ++i) {
    Vector3 goal = a + (b - a) * (float(i) / float(steps));
    Vector3 probe(goal.x, at.y, goal.z), found;
    dtPolyRef ref = 0;
    const float half[3] = {kTouching, climb + kTouching, kTouching};
    if (dtStatusFailed(query_->findNearestPoly(&probe.x, half, filter_.get(), &ref, &found.x)) ||
        !ref || Flat(found, goal) > kTouching || std::abs(found.y - at.y) > climb + kTouching) {
      return false;
    }
    at = found;
  }
  return std::abs(at.y - b.y) <= climb + kTouching;
}

bool NavMesh::InWater(const Vector3& point) const {
  Vector3 p;
  dtPolyRef ref = Snap(point, 1.0f, p);
  unsigned char area = 0;
  return ref && dtStatusSucceed(data_->mesh().getPolyArea(ref, &area)) && area == kAreaWater;
}

}  // namespace hf::bots
