// The map check on every map of the game, on broken copies of the test course (each fault
// named with its place), and the program's exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "CaseName.h"
#include "engine/core/App.h"
#include "engine/effects/SceneLook.h"
#include "game/GameTypes.h"
#include "mapcheck/MapCheck.h"
#include "support/QuietApp.h"
#include "support/TempDir.h"

namespace hf::mapcheck {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The maps the modes play, from the game's own mode data.
std::set<std::string> ModeMaps() {
  // A missing file reads as empty input, on which parse throws, so the calling test fails instead
  // of going on with no maps.
  Json modes = Json::parse(std::ifstream(fs::path(HF_ASSETS_DIR) / "data" / "GameModes.json"));
  // A set, so a map listed by several modes counts once; the sky test relies on this when it
  // compares sizes.
  std::set<std::string> out;
  for (const Json& a : modes["assets"]) {
    if (a["type"] == "GameModeData")
      for (const Json& m : a["fields"]["maps"]) out.insert(m.get<std::string>());
  }
  return out;
}

class EveryMap : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryMap, PassesTheMapCheck) {
  const fs::path file = fs::path(HF_ASSETS_DIR) / "maps" / (GetParam() + ".json");
  MapReport r = CheckMapFile(file, HF_ASSETS_DIR);
  EXPECT_TRUE(r.ok()) << Joined(r.errors);
  // The count is exact and holds for maps outside the mode data too: one point fewer is an error
  // in the check itself, as the 29-point case below shows.
  EXPECT_EQ(r.facts.spawnPoints, 30);
  EXPECT_GT(r.facts.navPolygons, 0);
  // A map that no mode lists needs no more than this; its warnings and its size are not judged.
  if (!ModeMaps().count(GetParam())) return;
  // A map the modes play is designed for it: big, on more than one level, with water,
  // ladders and breakables, and spawn points out of one another's sight.
  EXPECT_TRUE(r.warnings.empty()) << Joined(r.warnings);
  EXPECT_GE(r.facts.colliders, 150);
  // Only the longer side is bounded: 50 by 100 passes, while 50 by 55 is too small and 90 by 130
  // too large.
  EXPECT_GE(std::max(r.facts.width, r.facts.depth), 60);
  EXPECT_LE(std::max(r.facts.width, r.facts.depth), 120);
  EXPECT_GE(r.facts.levels, 2);
  EXPECT_GE(r.facts.ladders, 2);
  EXPECT_GE(r.facts.waters, 1);
  EXPECT_GE(r.facts.destructibles, 4);
}

// Supplies the case names before any test runs. A new file in the folder becomes a case by itself,
// Harbor.json as "Harbor"; the sort is there because directory iteration has no set order.
std::vector<std::string> AllMaps() {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(HF_ASSETS_DIR) / "maps"))
    out.push_back(e.path().stem().string());
  std::sort(out.begin(), out.end());
  return out;
}

INSTANTIATE_TEST_SUITE_P(Maps, EveryMap, ::testing::ValuesIn(AllMaps()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           // The file's stem becomes part of the test's name, and googletest takes
                           // only letters, digits and underscores there, so map file names must
                           // keep to those.
                           return info.param;
                         });

TEST(MapCheckTest, SomeMapTheModesPlayHasAMovingPlatform) {
  int platforms = 0;
  for (const std::string& map : ModeMaps()) {
    // Summed over the maps, so a single platform on one of them is enough.
    platforms += CheckMap(map, HF_ASSETS_DIR).facts.platforms;
  }
  EXPECT_GE(platforms, 1);
}

// The desktop client draws each map in its own sky, light and palette.
TEST(MapLookTest, EachMapTheModesPlayHasItsOwnSkyAndAColourForEverySurface) {
  // Keyed by the exact three channels: skies that differ in blue alone still count as two.
  std::set<std::vector<float>> skies;
  for (const std::string& map : ModeMaps()) {
    // A new app for each map, so the look found below belongs to the map just loaded; the pointer
    // is not used beyond this pass.
    engine::App app(testing_support::QuietConfig("look", GameRegistry(), HF_ASSETS_DIR));
    ASSERT_TRUE(app.LoadSceneNow(map)) << map;
    auto* look = app.FindObjectOfType<engine::SceneLook>();
    ASSERT_NE(look, nullptr) << map;
    skies.insert({look->sky.r, look->sky.g, look->sky.b});
    for (const char* tag : {"Concrete", "Grass", "Wood", "Dirt", "Metal", "Destructible"})
      EXPECT_NE(look->ColorOf(tag), nullptr) << map << ": no colour for " << tag;
    // A null result means the look has no colour for that tag, and for platforms that is what is
    // expected.
    EXPECT_EQ(look->ColorOf("Platform"), nullptr) << map;
  }
  // An equal sky adds nothing to the set: three maps with two alike would give 2 against 3.
  EXPECT_EQ(skies.size(), ModeMaps().size()) << "two maps share a sky";
}

// A broken copy of the test course's Warehouse, and the error the check must name.
struct Fault {
  const char* what;
  std::function<void(Json& objects)> breakIt;
  const char* error;  // a part of the expected error line
};

// Searches depth first and returns the first match as a pointer into the tree, so edits through it
// change the map in place. Adding to or erasing from an array may invalidate it. The fault cases
// dereference the result without a null check, so the names they use must exist in Warehouse.json.
Json* Named(Json& objects, const std::string& name) {
  for (Json& o : objects) {
    if (o.value("name", "") == name) return &o;
    if (o.contains("children")) {
      if (Json* c = Named(o["children"], name)) return c;
    }
  }
  return nullptr;
}

void DropComponent(Json& object, const std::string& type) {
  // Starts as an explicit array so that dropping the last component leaves an empty list, not
  // null. Every component of the type goes, and the rest keep their order.
  Json kept = Json::array();
  for (const Json& c : object["components"])
    if (c["type"] != type) kept.push_back(c);
  object["components"] = kept;
}

class BrokenMap : public ::testing::TestWithParam<Fault> {};

TEST_P(BrokenMap, TheCheckNamesTheFaultAndItsPlace) {
  const Fault& f = GetParam();
  testing_support::TempDir dir("mapcheck");
  // The unaltered file is also an EveryMap case, so an error found here comes from the change made
  // below.
  Json map = Json::parse(std::ifstream(fs::path(HF_ASSETS_DIR) / "maps" / "Warehouse.json"));
  // The course as it is passes; each case breaks one thing.
  f.breakIt(map["objects"]);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // check opens it.
  std::ofstream(dir / "Warehouse.json") << map.dump(1);
  MapReport r = CheckMapFile(dir / "Warehouse.json", HF_ASSETS_DIR);
  ASSERT_FALSE(r.ok()) << f.what;
  // Searches for a part of the text, since one change may raise several errors.
  EXPECT_NE(Joined(r.errors).find(f.error), std::string::npos)
      << f.what << ": expected \"" << f.error << "\" among\n" << Joined(r.errors);
}

// Places in the expected errors are rounded to one decimal: a height set to 2.88 is reported as
// 2.9, and 5.15 as 5.2.
INSTANTIATE_TEST_SUITE_P(
    Faults, BrokenMap,
    ::testing::Values(
        Fault{"a spawn point inside the tower",
              [](Json& o) { (*Named(o, "SpawnPoint3"))["position"] = {4.5, 5, 4.5}; },
              "SpawnPoint3 at (4.5, 5.0, 4.5): inside Tower"},
        Fault{"a post beside a spawn point",
              [](Json& o) {
                // The post is 0.2 wide around x 13.8, so its near face stands at 13.7, only 0.2
                // from the spawn point's centre at 13.5.
                o.push_back({{"name", "Post"},
                             {"position", {13.8, 1.5, 0}},
                             {"components",
                              {{{"type", "BoxCollider"}, {"fields", {{"size", {0.2, 3, 0.2}}}}}}}});
              },
              "SpawnPoint0 at (13.5, 1.1, 0.0): Post overlaps the player's capsule"},
        Fault{"a spawn point in the air",
              [](Json& o) { (*Named(o, "SpawnPoint5"))["position"] = {0, 30, -20}; },
              "SpawnPoint5 at (0.0, 30.0, -20.0): off the navigation mesh"},
        Fault{"a spawn point on the duct's roof, which only a jump reaches",
              [](Json& o) { (*Named(o, "SpawnPoint7"))["position"] = {2, 2.88, 9.5}; },
              "SpawnPoint7 at (2.0, 2.9, 9.5): unreachable from 29 spawn points"},
        Fault{"a ladder by no wall and no floor above",
              [](Json& o) { (*Named(o, "TowerLadder"))["position"] = {0, 5.15, -20}; },
              "TowerLadder at (0.0, 5.2, -20.0): the ladder leads nowhere"},
        Fault{"a ladder without its box",
              [](Json& o) { DropComponent(*Named(o, "TowerLadder"), "BoxCollider"); },
              "TowerLadder"},
        Fault{"a pool without its floor",
              [](Json& o) { (*Named(o, "PoolFloor"))["position"] = {-7, -40, 0}; },
              "Water at (-7.0, -2.0, 0.0): water without a floor under it"},
        Fault{"a tag outside the scene contract",
              [](Json& o) { (*Named(o, "Cover1"))["tag"] = "Stone"; },
              "Cover1 at (10.5, 1.2, 0.0): the tag 'Stone' is outside the scene contract"},
        Fault{"a spawn point short",
              [](Json& o) {
                Json& list = (*Named(o, "SpawnPoints"))["children"];
                // Which point goes does not matter, because the expected error gives only the
                // count.
                list.erase(list.begin());
              },
              "the map has 29 spawn points, not 30"},
        Fault{"a breakable crate without its network view",
              [](Json& o) { DropComponent(*Named(o, "BreakableCrate1"), "NetworkView"); },
              "BreakableCrate1 at (28.0, 0.5, 28.0): breakable without a NetworkView"}),
    sim::CaseName<Fault>);

// Returns the program's exit code, or -1 if it did not exit normally, and puts both of its output
// streams in `out`. The caller quotes the paths inside `args`, since the shell splits them.
int RunCheck(const std::string& args, std::string& out) {
  testing_support::TempDir dir("mapcheck-run");
  std::string command = std::string("'") + HF_MAPCHECK_BINARY + "' " + args + " > '" +
                        (dir / "out").string() + "' 2>&1";
  int status = std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(dir / "out").rdbuf();
  out = text.str();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MapCheckProgram, ExitsWithOneOnAnErrorAndNamesIt) {
  std::string out;
  const std::string maps = std::string(HF_ASSETS_DIR) + "/maps/";
  EXPECT_EQ(RunCheck("'" + maps + "Foundry.json' '" + maps + "Harbor.json'", out), 0) << out;
  EXPECT_NE(out.find("Foundry: "), std::string::npos) << out;
  testing_support::TempDir dir("mapcheck-bad");
  Json map = Json::parse(std::ifstream(maps + "Warehouse.json"));
  (*Named(map["objects"], "SpawnPoint3"))["position"] = {4.5, 5, 4.5};
  std::ofstream(dir / "Warehouse.json") << map.dump(1);
  EXPECT_EQ(RunCheck("--quiet '" + (dir / "Warehouse.json").string() + "'", out), 1);
  // Searching backwards from position 0 can match only at the start, so the error must be the
  // first thing printed.
  EXPECT_EQ(out.rfind((dir / "Warehouse.json").string() +
                          ": error: SpawnPoint3 at (4.5, 5.0, 4.5): inside Tower\n", 0),
            0u)
      << out;
  EXPECT_EQ(out.find("warning"), std::string::npos) << "--quiet prints errors only: " << out;
  // This file was never written. A missing map gives 1, like a faulty one, while a call without
  // arguments gives 2 below.
  EXPECT_EQ(RunCheck("'" + (dir / "Nowhere.json").string() + "'", out), 1);
  EXPECT_NE(out.find("no such file"), std::string::npos) << out;
  EXPECT_EQ(RunCheck("--help", out), 0);
  EXPECT_NE(out.find("FILE"), std::string::npos) << out;
  EXPECT_EQ(RunCheck("", out), 2);
}

}  // namespace
}  // namespace hf::mapcheck
