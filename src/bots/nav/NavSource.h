// What a navigation mesh is built from, read off a loaded map scene: the triangles of
// every static solid collider (no trigger, no rigid body, no character controller on the
// object or above it), the water and ladder volumes, and the spawn points. Its hash tells
// two versions of a map apart, so an edited scene never reuses an older mesh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Types.h"

namespace hf::engine {
class Scene;
}

namespace hf::bots {

struct NavBox {
  engine::Vector3 min{0};
  engine::Vector3 max{0};
};

struct NavSource {
  std::string mapName;
  std::vector<float> verts;     // x, y, z per vertex
  std::vector<int> tris;        // three vertex indices per triangle
  std::vector<NavBox> water;    // world bounds of each water volume; its top is the surface
  std::vector<NavBox> ladders;  // world bounds of each ladder volume
  std::vector<engine::Vector3> spawns;

  static NavSource FromScene(engine::Scene& scene);

  std::size_t triangleCount() const { return tris.size() / 3; }
  // Over every number above except the name.
  std::uint64_t Hash() const;
};

}  // namespace hf::bots
