// A map seen from above: the footprint of every collider of the map's scene on the
// ground plane, read from the scene's definition in the assets (nothing is built or
// simulated), with what kind of thing it is and how high it reaches.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hf::report {

struct Footprint {
  enum class Kind { Solid, Water, Ladder, Trigger };
  Kind kind = Kind::Solid;
  std::string name;                                // the scene object's
  double top = 0;                                  // highest point, world units
  std::vector<std::pair<double, double>> outline;  // (x, z), a convex polygon
};

struct MapOutline {
  std::string map;
  bool found = false;
  std::vector<Footprint> shapes;  // lowest tops first, so higher ones draw over them
};

// The outline of the scene `map` under `assetsDir` (empty: the build's assets). When the
// scene is missing or unreadable, `found` is false and `error` says why.
MapOutline LoadMapOutline(const std::filesystem::path& assetsDir, const std::string& map,
                          std::string& error);

}  // namespace hf::report
