#include "bots/nav/NavMeshBuilder.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "bots/nav/NavBuildError.h"

namespace hf::bots {

namespace {

using engine::Vector3;

constexpr int kVertsPerPoly = 6;

// What Recast and Detour allocate, owned and given back by the library's own free function.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;
using MeshPtr = Owned<dtNavMesh, dtFreeNavMesh>;
using QueryPtr = Owned<dtNavMeshQuery, dtFreeNavMeshQuery>;

[[noreturn]] void Fail(const NavSource& s, const std::string& why) {
  throw NavBuildError("navigation mesh of map '" + s.mapName + "': " + why);
}

// "0.4", not "0.400000".
std::string Number(float value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

Vector3 V(const float* p) {
  return Vector3(p[0], p[1], p[2]);
}

// Ray against the solid triangles (Moller-Trumbore): whether anything lies between a and b.
bool Blocked(const NavSource& s, const Vector3& a, const Vector3& b) {
  Vector3 d = b - a;
  for (std::size_t t = 0; t + 2 < s.tris.size(); t += 3) {
    Vector3 v0 = V(&s.verts[3 * std::size_t(s.tris[t])]);
    Vector3 v1 = V(&s.verts[3 * std::size_t(s.tris[t + 1])]);
    Vector3 v2 = V(&s.verts[3 * std::size_t(s.tris[t + 2])]);
    Vector3 e1 = v1 - v0, e2 = v2 - v0;
    Vector3 p = glm::cross(d, e2);
    float det = glm::dot(e1, p);
    if (std::abs(det) < 1e-9f) continue;
    float inv = 1.0f / det;
    Vector3 o = a - v0;
    float u = glm::dot(o, p) * inv;
    if (u < 0 || u > 1) continue;
    Vector3 q = glm::cross(o, e1);
    float v = glm::dot(d, q) * inv;
    if (v < 0 || u + v > 1) continue;
    float h = glm::dot(e2, q) * inv;
    if (h > 0 && h < 1) return true;
  }
  return false;
}

// The voxel settings and the polygon mesh of the ground, before any link is added.
struct Ground {
  rcConfig cfg{};
  Owned<rcPolyMesh, rcFreePolyMesh> poly{rcAllocPolyMesh()};
  Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> detail{rcAllocPolyMeshDetail()};
};

void Voxelise(const NavSource& s, const NavAgent& a, Ground& g) {
  std::vector<float> verts = s.verts;
  std::vector<int> tris = s.tris;
  std::vector<unsigned char> areas(tris.size() / 3, RC_NULL_AREA);
  int solidTris = static_cast<int>(tris.size() / 3);
  // A water surface is ground one swims on: its top joins the mesh like a floor.
  for (const NavBox& w : s.water) {
    int base = static_cast<int>(verts.size() / 3);
    for (int i = 0; i < 4; ++i) {
      verts.insert(verts.end(),
                   {(i & 1) ? w.max.x : w.min.x, w.max.y, (i & 2) ? w.max.z : w.min.z});
    }
    // Counter-clockwise seen from above, so Recast finds them facing up.
    tris.insert(tris.end(), {base, base + 2, base + 3, base, base + 3, base + 1});
    areas.insert(areas.end(), {RC_WALKABLE_AREA, RC_WALKABLE_AREA});
  }
  int nv = static_cast<int>(verts.size() / 3);
  int nt = static_cast<int>(tris.size() / 3);
  if (solidTris == 0) Fail(s, "it has no solid collider to walk on");

  rcConfig& c = g.cfg;
  rcCalcBounds(verts.data(), nv, c.bmin, c.bmax);
  float extent = std::max(c.bmax[0] - c.bmin[0], c.bmax[2] - c.bmin[2]);
  // A third of the radius per cell, coarser only for maps too large for one voxel grid.
  c.cs = std::max(a.radius / 3.0f, extent / 2000.0f);
  c.ch = 0.05f;
  c.walkableSlopeAngle = a.maxSlope;
  c.walkableHeight = static_cast<int>(std::ceil(a.height / c.ch - 1e-3f));
  c.walkableClimb = static_cast<int>(std::floor(a.climb / c.ch + 1e-3f));
  c.walkableRadius = static_cast<int>(std::ceil(a.radius / c.cs - 1e-3f));
  c.maxEdgeLen = static_cast<int>(12.0f / c.cs);
  c.maxSimplificationError = 1.3f;
  c.minRegionArea = 8 * 8;
  c.mergeRegionArea = 20 * 20;
  c.maxVertsPerPoly = kVertsPerPoly;
  c.detailSampleDist = c.cs * 6;
  c.detailSampleMaxError = c.ch;
  rcCalcGridSize(c.bmin, c.bmax, c.cs, &c.width, &c.height);
  // Room above the highest top for the agent to stand there.
  c.bmax[1] += a.height;

  rcContext ctx(false);
  Owned<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
  if (!rcCreateHeightfield(&ctx, *solid, c.width, c.height, c.bmin, c.bmax, c.cs, c.ch)) {
    Fail(s, "Recast cannot make a voxel grid of " + std::to_string(c.width) + " x " +
                std::to_string(c.height) + " cells");
  }
  rcMarkWalkableTriangles(&ctx, c.walkableSlopeAngle, verts.data(), nv, tris.data(), solidTris,
                          areas.data());
  if (!rcRasterizeTriangles(&ctx, verts.data(), nv, tris.data(), areas.data(), nt, *solid,
                            c.walkableClimb)) {
    Fail(s, "Recast cannot rasterise its colliders");
  }
  rcFilterLowHangingWalkableObstacles(&ctx, c.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, c.walkableHeight, c.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, c.walkableHeight, *solid);

  Owned<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
  if (!rcBuildCompactHeightfield(&ctx, c.walkableHeight, c.walkableClimb, *solid, *chf) ||
      !rcErodeWalkableArea(&ctx, c.walkableRadius, *chf)) {
    Fail(s, "Recast cannot build its walkable spans");
  }
  // Everything inside a water volume, its surface included, is swum through.
  for (const NavBox& w : s.water) {
    float bmin[3] = {w.min.x, w.min.y - c.ch, w.min.z};
    float bmax[3] = {w.max.x, w.max.y + 1.5f * c.ch, w.max.z};
    rcMarkBoxArea(&ctx, bmin, bmax, kAreaWater, *chf);
  }
  Owned<rcContourSet, rcFreeContourSet> contours(rcAllocContourSet());
  if (!rcBuildDistanceField(&ctx, *chf) ||
      !rcBuildRegions(&ctx, *chf, 0, c.minRegionArea, c.mergeRegionArea) ||
      !rcBuildContours(&ctx, *chf, c.maxSimplificationError, c.maxEdgeLen, *contours) ||
      !rcBuildPolyMesh(&ctx, *contours, c.maxVertsPerPoly, *g.poly) ||
      !rcBuildPolyMeshDetail(&ctx, *g.poly, *chf, c.detailSampleDist, c.detailSampleMaxError,
                             *g.detail)) {
    Fail(s, "Recast cannot outline its walkable regions");
  }
  if (g.poly->npolys == 0) {
    Fail(s, "no walkable area: none of its " + std::to_string(solidTris) +
                " solid triangles has ground a body of radius " + Number(a.radius) +
                " and height " + Number(a.height) + " can stand on");
  }
  for (int i = 0; i < g.poly->npolys; ++i) {
    bool water = g.poly->areas[i] == kAreaWater;
    g.poly->areas[i] = water ? kAreaWater : kAreaGround;
    g.poly->flags[i] = water ? kFlagSwim : kFlagWalk;
  }
}

MeshPtr Assemble(const NavSource& s, const NavAgent& a, const Ground& g,
                 const std::vector<NavLink>& links) {
  std::vector<float> verts, radii;
  std::vector<unsigned short> flags;
  std::vector<unsigned char> areas, dirs;
  std::vector<unsigned int> ids;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const NavLink& l = links[i];
    verts.insert(verts.end(), {l.from.x, l.from.y, l.from.z, l.to.x, l.to.y, l.to.z});
    radii.push_back(a.radius);
    bool ladder = l.kind == NavLinkKind::Ladder;
    flags.push_back(ladder ? kFlagLadder : kFlagDrop);
    areas.push_back(ladder ? kAreaLadder : kAreaDrop);
    dirs.push_back(ladder ? DT_OFFMESH_CON_BIDIR : 0);
    ids.push_back(static_cast<unsigned int>(i));
  }
  dtNavMeshCreateParams p{};
  p.verts = g.poly->verts;
  p.vertCount = g.poly->nverts;
  p.polys = g.poly->polys;
  p.polyAreas = g.poly->areas;
  p.polyFlags = g.poly->flags;
  p.polyCount = g.poly->npolys;
  p.nvp = g.poly->nvp;
  p.detailMeshes = g.detail->meshes;
  p.detailVerts = g.detail->verts;
  p.detailVertsCount = g.detail->nverts;
  p.detailTris = g.detail->tris;
  p.detailTriCount = g.detail->ntris;
  p.offMeshConVerts = verts.data();
  p.offMeshConRad = radii.data();
  p.offMeshConFlags = flags.data();
  p.offMeshConAreas = areas.data();
  p.offMeshConDir = dirs.data();
  p.offMeshConUserID = ids.data();
  p.offMeshConCount = static_cast<int>(links.size());
  p.walkableHeight = a.height;
  p.walkableRadius = a.radius;
  p.walkableClimb = a.climb;
  rcVcopy(p.bmin, g.poly->bmin);
  rcVcopy(p.bmax, g.poly->bmax);
  p.cs = g.cfg.cs;
  p.ch = g.cfg.ch;
  p.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&p, &data, &size)) Fail(s, "Detour cannot pack its polygons");
  MeshPtr mesh(dtAllocNavMesh());
  if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
    dtFree(data);
    Fail(s, "Detour cannot load its polygons");
  }
  return mesh;
}

class Finder {
 public:
  explicit Finder(const dtNavMesh& mesh) : query_(dtAllocNavMeshQuery()) {
    query_->init(&mesh, 2048);
    dry_.setIncludeFlags(kFlagWalk);
    any_.setIncludeFlags(kFlagWalk | kFlagSwim);
  }
  // The spot within the box whose height is best by `higher` (highest or lowest), among
  // those no farther than `reach` sideways from the centre; dry ground only if `dry`.
  std::optional<Vector3> Extreme(const Vector3& centre, const Vector3& half, float reach,
                                 bool higher, bool dry = false) const {
    dtPolyRef refs[64];
    int n = 0;
    query_->queryPolygons(&centre.x, &half.x, dry ? &dry_ : &any_, refs, &n, 64);
    std::optional<Vector3> best;
    for (int i = 0; i < n; ++i) {
      Vector3 p;
      query_->closestPointOnPoly(refs[i], &centre.x, &p.x, nullptr);
      float side = glm::length(glm::vec2(p.x - centre.x, p.z - centre.z));
      if (side > reach || std::abs(p.y - centre.y) > half.y) continue;
      if (!best || (higher ? p.y > best->y + 0.05f : p.y < best->y - 0.05f) ||
          (std::abs(p.y - best->y) <= 0.05f &&
           side < glm::length(glm::vec2(best->x - centre.x, best->z - centre.z)))) {
        best = p;
      }
    }
    return best;
  }

  // The spot within the box nearest to its centre; dry ground only if `dry`.
  std::optional<Vector3> Closest(const Vector3& centre, const Vector3& half, bool dry) const {
    dtPolyRef ref = 0;
    Vector3 p;
    if (dtStatusFailed(
            query_->findNearestPoly(&centre.x, &half.x, dry ? &dry_ : &any_, &ref, &p.x)) ||
        !ref) {
      return std::nullopt;
    }
    return p;
  }

 private:
  QueryPtr query_;
  dtQueryFilter dry_, any_;
};

// The level direction from a ladder's middle to the wall it leans on, if one is near.
std::optional<Vector3> WallSide(const NavSource& s, const NavBox& b, float beyond) {
  Vector3 mid = (b.min + b.max) * 0.5f;
  Vector3 size = b.max - b.min;
  std::optional<Vector3> best;
  float nearest = std::numeric_limits<float>::max();
  for (Vector3 dir : {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(0, 0, -1)}) {
    float half = std::abs(dir.x) > 0 ? size.x * 0.5f : size.z * 0.5f;
    // Rays of growing length: the first that meets something names the wall's side.
    for (float reach = 0.1f; reach <= half + beyond; reach += 0.1f) {
      if (reach >= nearest) break;
      if (Blocked(s, mid, mid + dir * reach)) {
        nearest = reach;
        best = dir;
        break;
      }
    }
  }
  return best;
}

void AddLadders(const NavSource& s, const NavAgent& a, const Finder& find,
                std::vector<NavLink>& links) {
  for (const NavBox& b : s.ladders) {
    Vector3 mid = (b.min + b.max) * 0.5f;
    float width = std::max(b.max.x - b.min.x, b.max.z - b.min.z) * 0.5f;
    float reach = width + 2 * a.radius + 0.5f;
    Vector3 half(reach, 1.0f, reach);
    auto foot = find.Extreme(Vector3(mid.x, b.min.y, mid.z), half, reach, false);
    // The climb ends over the top of the wall the ladder leans on, on dry ground (a ladder
    // out of the water leads out of it, not to its surface).
    Vector3 above(mid.x, b.max.y - 0.5f, mid.z);
    std::optional<Vector3> top;
    if (auto wall = WallSide(s, b, 0.5f)) {
      float past = (std::abs(wall->x) > 0 ? b.max.x - b.min.x : b.max.z - b.min.z) * 0.5f;
      top = find.Closest(above + *wall * (past + a.radius + 0.3f), half, true);
    }
    if (!top) top = find.Extreme(above, half, reach, true, true);
    if (!top) top = find.Extreme(above, half, reach, true);
    if (foot && top && top->y - foot->y > a.climb) {
      links.push_back({*foot, *top, NavLinkKind::Ladder});
    }
  }
}

// Ledges: the open edges of the ground polygons, sampled every metre and a half; where a
// body stepping over one falls freely onto ground below, no deeper than a harmless drop,
// the fall becomes a one-way link.
void AddDrops(const NavSource& s, const NavAgent& a, const dtNavMesh& mesh, const Finder& find,
              std::vector<NavLink>& links) {
  const dtMeshTile* tile = mesh.getTile(0);
  if (!tile || !tile->header) return;
  std::vector<NavLink> drops;
  for (int i = 0; i < tile->header->polyCount; ++i) {
    const dtPoly& poly = tile->polys[i];
    if (poly.getType() != DT_POLYTYPE_GROUND || poly.getArea() != kAreaGround) continue;
    Vector3 centre(0);
    for (int j = 0; j < poly.vertCount; ++j) centre += V(&tile->verts[3 * poly.verts[j]]);
    centre /= float(poly.vertCount);
    for (int j = 0; j < poly.vertCount; ++j) {
      if (poly.neis[j] != 0) continue;  // shared with another polygon
      Vector3 va = V(&tile->verts[3 * poly.verts[j]]);
      Vector3 vb = V(&tile->verts[3 * poly.verts[(j + 1) % poly.vertCount]]);
      Vector3 edge = vb - va;
      float length = glm::length(glm::vec2(edge.x, edge.z));
      if (length < 0.3f) continue;
      Vector3 out = glm::normalize(Vector3(edge.z, 0, -edge.x));
      if (glm::dot(out, (va + vb) * 0.5f - centre) < 0) out = -out;
      int samples = std::max(1, static_cast<int>(length / 1.5f));
      for (int k = 0; k < samples; ++k) {
        float t = (float(k) + 0.5f) / float(samples);
        Vector3 start = va + edge * t;
        // The eroded edge lies a radius inside the real one; the body falls once its
        // centre is a radius past that.
        Vector3 over = start + out * (2 * a.radius + 0.2f);
        float low = start.y - a.maxDrop, high = start.y - a.climb - 0.1f;
        Vector3 centreBox(over.x, (low + high) * 0.5f, over.z);
        auto land = find.Extreme(centreBox, Vector3(a.radius, (high - low) * 0.5f, a.radius),
                                 a.radius, true);
        if (!land) continue;
        Vector3 up(0, 0.5f, 0);
        if (Blocked(s, start + up, over + up) || Blocked(s, start + up * 3.0f, over + up * 3.0f))
          continue;
        bool clear = true;
        for (Vector3 side :
             {Vector3(0), Vector3(a.radius * 0.9f, 0, 0), Vector3(-a.radius * 0.9f, 0, 0),
              Vector3(0, 0, a.radius * 0.9f), Vector3(0, 0, -a.radius * 0.9f)}) {
          Vector3 from(over.x, start.y + 0.2f, over.z);
          Vector3 to(land->x, land->y + 0.1f, land->z);
          clear = clear && !Blocked(s, from + side, to + side);
        }
        if (clear) drops.push_back({start, *land, NavLinkKind::Drop});
      }
    }
  }
  links.insert(links.end(), drops.begin(), drops.end());
}

// Flags every polygon no spawn point leads to as an island, drops the links that start on
// one, and returns how many ground polygons stay.
int MarkIslands(const NavSource& s, dtNavMesh& mesh, std::vector<NavLink>& links) {
  const dtMeshTile* tile = static_cast<const dtNavMesh&>(mesh).getTile(0);
  dtPolyRef base = mesh.getPolyRefBase(tile);
  int count = tile->header->polyCount;
  std::vector<char> reached(static_cast<std::size_t>(count), 0);
  std::deque<int> open;
  if (s.spawns.empty()) {
    std::fill(reached.begin(), reached.end(), 1);
  } else {
    QueryPtr query(dtAllocNavMeshQuery());
    query->init(&mesh, 256);
    dtQueryFilter all;
    const float half[3] = {1.5f, 2.5f, 1.5f};
    for (const Vector3& spawn : s.spawns) {
      dtPolyRef ref = 0;
      float p[3];
      query->findNearestPoly(&spawn.x, half, &all, &ref, p);
      if (!ref) continue;
      int index = static_cast<int>(mesh.decodePolyIdPoly(ref));
      if (!reached[std::size_t(index)]) {
        reached[std::size_t(index)] = 1;
        open.push_back(index);
      }
    }
  }
  while (!open.empty()) {
    const dtPoly& poly = tile->polys[open.front()];
    open.pop_front();
    for (unsigned int l = poly.firstLink; l != DT_NULL_LINK; l = tile->links[l].next) {
      int next = static_cast<int>(mesh.decodePolyIdPoly(tile->links[l].ref));
      if (!reached[std::size_t(next)]) {
        reached[std::size_t(next)] = 1;
        open.push_back(next);
      }
    }
  }
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const dtPoly& poly = tile->polys[i];
    if (reached[std::size_t(i)]) {
      kept += poly.getType() == DT_POLYTYPE_GROUND ? 1 : 0;
    } else {
      mesh.setPolyFlags(base | static_cast<dtPolyRef>(i), poly.flags | kFlagIsland);
    }
  }
  // A link that starts on an island is of no use to anyone.
  std::vector<NavLink> used;
  for (int i = 0; i < tile->header->offMeshConCount; ++i) {
    const dtOffMeshConnection& con = tile->offMeshCons[i];
    if (reached[con.poly]) used.push_back(links[con.userId]);
  }
  links = std::move(used);
  return kept;
}

}  // namespace

NavMeshData::NavMeshData(std::string mapName, NavAgent agent, dtNavMesh* mesh,
                         std::vector<NavLink> links, int polygons)
    : mapName_(std::move(mapName)),
      agent_(agent),
      mesh_(mesh),
      links_(std::move(links)),
      polygons_(polygons) {}

NavMeshData::~NavMeshData() {
  dtFreeNavMesh(mesh_);
}

std::shared_ptr<const NavMeshData> BuildNavMesh(const NavSource& source, const NavAgent& agent) {
  Ground ground;
  Voxelise(source, agent, ground);
  // The links need the ground to stand on: find their ends on a first mesh without them.
  std::vector<NavLink> links;
  {
    MeshPtr plain = Assemble(source, agent, ground, {});
    Finder find(*plain);
    AddLadders(source, agent, find, links);
    AddDrops(source, agent, *plain, find, links);
  }
  MeshPtr mesh = Assemble(source, agent, ground, links);
  int kept = MarkIslands(source, *mesh, links);
  if (kept == 0) {
    Fail(source, "no walkable area: none of its " + std::to_string(source.spawns.size()) +
                     " spawn points stands on walkable ground");
  }
  return std::make_shared<const NavMeshData>(source.mapName, agent, mesh.release(),
                                             std::move(links), kept);
}

}  // namespace hf::bots
