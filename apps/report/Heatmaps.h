// Where things happen on each map, over every round played on it: where humans die or
// turn, where zombies are killed, where players spend their time. Each as a grid of
// smoothed densities and as a picture over the map from above (PNG and SVG).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/MapOutline.h"
#include "report/MatchLog.h"

namespace hf::report {

enum class HeatKind { HumansLost, ZombiesKilled, Presence };
constexpr HeatKind kHeatKinds[] = {HeatKind::HumansLost, HeatKind::ZombiesKilled,
                                   HeatKind::Presence};
// "humans-lost", "zombies-killed", "presence": in file names and the JSON document.
const char* HeatKindName(HeatKind kind);
// "Where humans die or turn"...
const char* HeatKindTitle(HeatKind kind);
// "events per m²" or "player-seconds per m²"
const char* HeatKindUnit(HeatKind kind);

struct HeatPoint {
  double x = 0, z = 0;
  double weight = 1;  // one event, or the seconds a pose stands for
};

// A square grid over the map, its values per square metre after smoothing.
struct HeatGrid {
  double minX = 0, minZ = 0;  // the corner of cell (0, 0)
  double cell = 0.5;          // metres
  int cols = 0, rows = 0;
  std::vector<double> values;  // row by row, z growing with the row
  double max = 0;
  double total = 0;  // the sum of the points' weights
  double At(int col, int row) const { return values[static_cast<std::size_t>(row) * cols + col]; }
};

struct MapHeat {
  std::string map;
  std::vector<HeatPoint> points[3];  // by HeatKind
  const std::vector<HeatPoint>& Of(HeatKind kind) const { return points[static_cast<int>(kind)]; }
};

// One entry per map, in the order the maps were first played.
std::vector<MapHeat> CollectHeat(const MatchLog& log);

// The grid over the map's shapes and the points, smoothed with a 1.5 m Gaussian.
HeatGrid MakeHeatGrid(const MapOutline& map, const std::vector<HeatPoint>& points);

// Writes `stem`.png and `stem`.svg: the map, the grid's densities over it, the events as
// dots, a colour scale and a distance scale.
bool DrawHeatmap(const MapOutline& map, const MapHeat& heat, HeatKind kind,
                 const std::filesystem::path& stem, std::string& error);

}  // namespace hf::report
