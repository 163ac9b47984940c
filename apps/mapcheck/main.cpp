// hordefall-mapcheck: checks map scene files as the game loads them. Exit codes: 0 every
// map is fine, 1 a map has errors (each printed with its place), 2 a usage error.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

#include "mapcheck/MapCheck.h"

// Checks the files one after another and prints each one's findings before going on to the next. A
// bad map does not stop the run; it only settles the exit code.
int main(int argc, char** argv) {
  CLI::App cli{
      "Hordefall map check: loads each map scene file as the game does and reports, with "
      "the place of each, spawn points inside geometry, crowded by colliders, off the "
      "navigation mesh or unreachable from one another; ladders and water missing parts; breakables missing parts; tags outside the "
      "scene contract; and a map without 30 spawn points or a camera. Warns of spawn points "
      "in sight of one another at close range. Exit 1 when a map has an error",
      "hordefall-mapcheck"};
  std::vector<std::string> files;
  std::string assets;
  bool quiet = false;
  cli.add_option("FILE", files, "Map scene files (assets/maps/Name.json)")->required();
  cli.add_option("--assets", assets,
                 "The game's assets folder the maps are loaded with (default: the build's)");
  cli.add_flag("--quiet", quiet, "Print only the errors (no warnings, no summary)");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports --help through the same exception, with exit code 0. Its various codes for
    // real errors are folded into 2, which keeps 1 free for maps with errors.
    return cli.exit(e) == 0 ? 0 : 2;
  }
  bool ok = true;
  for (const std::string& file : files) {
    // Without --assets the path is empty, which makes CheckMapFile use the build's folder.
    hf::mapcheck::MapReport r = hf::mapcheck::CheckMapFile(file, assets);
    for (const std::string& e : r.errors) std::cout << file << ": error: " << e << "\n";
    // Once false it stays false, so a good map after a bad one does not hide the failure.
    ok = ok && r.ok();
    // Comes after the errors are printed and counted, so --quiet changes neither them nor the exit
    // code.
    if (quiet) continue;
    for (const std::string& w : r.warnings) std::cout << file << ": warning: " << w << "\n";
    const hf::mapcheck::MapFacts& f = r.facts;
    char line[256];
    // The string built for the error count lives until the end of this statement, so its c_str()
    // is valid during the call. A file that does not exist gets a summary too, with every count at
    // zero and "1 errors" at the end.
    std::snprintf(line, sizeof line,
                  "%s: %s: %d colliders, %.0f x %.0f m, %d levels, %d spawn points, %d ladders, "
                  "%d water, %d moving platforms, %d breakables, %d walkable polygons: %s\n",
                  file.c_str(), r.map.c_str(), f.colliders, f.width, f.depth, f.levels,
                  f.spawnPoints, f.ladders, f.waters, f.platforms, f.destructibles, f.navPolygons,
                  r.ok() ? "ok" : (std::to_string(r.errors.size()) + " errors").c_str());
    std::cout << line;
  }
  return ok ? 0 : 1;
}
