// The map check: loads a map scene as the game does (the game's types, physics, the
// player template's navigation agent) and lists what would spoil play on it, each
// problem with the place it is at. Errors: spawn points inside geometry, crowded by
// colliders, off the navigation mesh or unreachable from one another; ladders and water
// with missing parts; breakable scenery missing its parts; tags outside the scene
// contract; a map without its 30 spawn points or its camera. Warnings: spawn points in
// sight of one another at close range.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace hf::mapcheck {

struct MapFacts {
  int colliders = 0;       // solid colliders
  float width = 0;         // metres along x of their footprint
  float depth = 0;         // and along z
  int spawnPoints = 0;
  int ladders = 0;
  int waters = 0;
  int platforms = 0;
  int destructibles = 0;
  int levels = 0;          // heights of walkable floor, 1.5 m or more apart
  int navPolygons = 0;     // walkable polygons reachable from the spawn points
};

struct MapReport {
  std::string map;
  std::vector<std::string> errors;    // "SpawnPoint4 at (1.0, 1.1, 2.0): ..."
  std::vector<std::string> warnings;  // spoils play without breaking it
  MapFacts facts;
  bool ok() const { return errors.empty(); }
};

// Closer than this, two spawn points in sight of each other put a respawning zombie in
// front of a human's start.
inline constexpr float kCloseSpawnRange = 10.0f;

// Checks the scene file `file` against the game's assets under `assetsDir` (empty: the
// build's). A file that lies in the assets' maps/ folder is loaded from there; any other
// is loaded beside a scratch copy of the assets' other folders, so it needs no installing.
MapReport CheckMapFile(const std::filesystem::path& file,
                       const std::filesystem::path& assetsDir = {});

// The same for a map already among the assets, by its scene name.
MapReport CheckMap(const std::string& map, const std::filesystem::path& assetsDir = {});

}  // namespace hf::mapcheck
