// The navigation meshes of the real maps: built from the colliders, reaching every spawn
// point, routing by ladders, water and drops, shared between Apps, and refusing a map
// without walkable ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "bots/nav/NavMesh.h"
#include "engine/core/App.h"
#include "engine/core/Transform.h"
#include "engine/data/Resources.h"
#include "game/GameTypes.h"
#include "game/match/GameModeData.h"
#include "game/match/GameModeDatabase.h"
#include "physics/PhysicsSetup.h"
#include "support/QuietApp.h"
#include "support/TempDir.h"

namespace hf::testing {
namespace {

namespace fs = std::filesystem;
using bots::NavLinkKind;
using bots::NavMesh;
using bots::NavWaypoint;
using engine::Vector3;

// One App with a map loaded, as a phone has it once the room's scene is in.
struct MapApp {
  // Physics is installed before the scene loads, and the outcome is kept in loaded instead of
  // being checked here, because a constructor cannot use gtest's fatal assertions. Tests assert it
  // before they trust the map.
  explicit MapApp(const std::string& map, fs::path assets = {})
      : app(testing_support::QuietConfig("nav", GameRegistry(), std::move(assets))) {
    physics::InstallPhysics(app);
    loaded = app.LoadSceneNow(map);
  }
  // Gives the caller a planner of its own for the scene as it stands at the call, so an object
  // moved after loading counts. Planners of equal maps share the mesh underneath. Throws
  // NavBuildError when the scene or the player template yields no mesh.
  std::unique_ptr<NavMesh> Planner() { return NavMesh::ForScene(app.scene()); }
  // These are the places where a player's origin is put, about 1.08 m above the floor, not spots
  // on the ground. A test that needs the exact ground spot passes them through Nearest first.
  std::vector<Vector3> Spawns() {
    std::vector<Vector3> out;
    for (engine::GameObject* s : app.FindGameObjectsWithTag("SpawnPoint")) {
      out.push_back(s->transform().position());
    }
    return out;
  }
  engine::App app;
  bool loaded = false;
};

// Distance on the ground plane, with the height y left out: (0, 10, 0) and (3, 0, 4) are 5 apart.
// Heights are checked separately, so that a spot on the wrong floor is not taken for a near one.
float Flat(const Vector3& a, const Vector3& b) {
  return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// A waypoint's kind tells how the leg ending at it is travelled, so a Ladder entry means that the
// route climbs or descends to that position.
bool Has(const std::vector<NavWaypoint>& path, NavLinkKind kind) {
  for (const NavWaypoint& w : path) {
    if (w.kind == kind) return true;
  }
  return false;
}

// Meant for failure messages: gtest evaluates what is streamed into an assertion only when it
// fails, so passing checks don't pay for building this text.
std::string Describe(const std::vector<NavWaypoint>& path) {
  std::string s;
  for (const NavWaypoint& w : path) {
    s += std::string(bots::NavLinkKindName(w.kind)) + " (" + std::to_string(w.position.x) + ", " +
         std::to_string(w.position.y) + ", " + std::to_string(w.position.z) + ") ";
  }
  return s;
}

// Every map any mode plays.
std::vector<std::string> ModeMaps() {
  // This App serves to read the mode database and is gone when the function returns, hence the
  // names are returned by value. An empty list means the database did not load, which the size
  // check in the first test reports.
  engine::App app(testing_support::QuietConfig("modes", GameRegistry()));
  std::set<std::string> maps;
  auto* modes = app.resources().Load<GameModeDatabase>("GameModeDatabase");
  if (!modes) return {};
  for (const auto& mode : modes->gameMods) {
    // The set drops repeats, so a map played by two modes is tested once, and it sorts the names,
    // which keeps the order of the runs stable. Empty mode entries are skipped.
    if (mode) maps.insert(mode->maps.begin(), mode->maps.end());
  }
  return {maps.begin(), maps.end()};
}

TEST(NavMeshMaps, EveryMapOfEveryModeBuildsWithItsSpawnPointsOnTheMesh) {
  std::vector<std::string> maps = ModeMaps();
  ASSERT_GE(maps.size(), 2u);
  for (const std::string& map : maps) {
    MapApp m(map);
    ASSERT_TRUE(m.loaded) << map;
    std::unique_ptr<NavMesh> nav = m.Planner();
    EXPECT_EQ(nav->mapName(), map);
    std::vector<Vector3> spawns = m.Spawns();
    ASSERT_EQ(spawns.size(), 30u) << map;
    for (const Vector3& s : spawns) {
      // A player's origin stands half its height above the ground it is spawned on.
      std::optional<Vector3> ground = nav->Nearest(s, 1.5f);
      // The reach of 1.5 m has to exceed the 1.08 m between origin and ground, or a good spawn
      // point would find no mesh at all.
      ASSERT_TRUE(ground.has_value()) << map << " spawn at " << s.x << ", " << s.z;
      EXPECT_LT(Flat(*ground, s), 0.3f) << map;
      // With the ground at 0 the origin may stand from 0.93 to 1.23: the slack covers the mesh's
      // height differing a little from the collider's surface.
      EXPECT_NEAR(s.y - ground->y, 1.08f, 0.15f) << map;
    }
  }
}

// Every spawn point of a map the modes play leads to every other by a route whose legs
// are walks along the mesh or its ladder and drop links.
TEST(NavMeshMaps, EverySpawnPointOfEveryModeMapReachesEveryOther) {
  for (const std::string& map : ModeMaps()) {
    MapApp m(map);
    ASSERT_TRUE(m.loaded) << map;
    auto nav = m.Planner();
    // Routes are asked between points on the mesh, not between the raw spawn positions: those hang
    // about a metre too high for the 5 cm check on a route's end to pass.
    std::vector<Vector3> feet;
    for (const Vector3& s : m.Spawns()) {
      std::optional<Vector3> ground = nav->Nearest(s, 1.5f);
      ASSERT_TRUE(ground.has_value()) << map;
      feet.push_back(*ground);
    }
    // Counted over all ordered pairs of a map, 30 * 29 = 870 of them. The first three faults are
    // described and the rest only counted, so one bad link doesn't flood the output.
    int broken = 0;
    std::vector<NavWaypoint> path;
    for (std::size_t i = 0; i < feet.size(); ++i) {
      for (std::size_t k = 0; k < feet.size(); ++k) {
        // Both directions of a pair are tried, since a drop can be taken one way only and the way
        // back may need another route.
        if (i == k) continue;
        ASSERT_TRUE(nav->FindPath(feet[i], feet[k], path)) << map;
        std::string fault;
        // FindPath also returns true for a goal it cannot reach and then ends at the closest spot
        // it can, so its result alone does not prove that the route arrives.
        if (glm::length(path.back().position - feet[k]) >= 0.05f) fault = "ends short";
        // Starts at 1 because leg w runs from waypoint w - 1 to waypoint w. The loop ends at the
        // first fault, which is the one reported.
        for (std::size_t w = 1; fault.empty() && w < path.size(); ++w) {
          bool link = path[w].kind == NavLinkKind::Ladder || path[w].kind == NavLinkKind::Drop;
          if (!link && !nav->StraightWalk(path[w - 1].position, path[w].position))
            fault = "leg " + std::to_string(w) + " is no walk";
        }
        // The order of the conditions matters: broken grows only when there is a fault, and it
        // goes on growing after the third although nothing more is printed.
        if (!fault.empty() && ++broken <= 3)
          ADD_FAILURE() << map << ": spawn " << i << " to spawn " << k << " " << fault << ": "
                        << Describe(path);
      }
    }
    EXPECT_EQ(broken, 0) << map;
  }
}

// The parameter is the scene's name. Each test loads a map of its own, so nothing one test does to
// a scene reaches another.
class EachMap : public ::testing::TestWithParam<const char*> {};

// The goal's height of 10 m is the tower's top. The end of the route is checked for height and
// ground distance apart, because a route that gave up at the tower's foot would also be returned
// as found.
TEST_P(EachMap, TheTowerTopIsReachedByItsLadder) {
  MapApp m(GetParam());
  ASSERT_TRUE(m.loaded);
  auto nav = m.Planner();
  Vector3 tower = m.app.Find("Tower")->transform().position();
  Vector3 top(tower.x, 10, tower.z);
  std::vector<NavWaypoint> path;
  ASSERT_TRUE(nav->FindPath(m.Spawns()[0], top, path));
  EXPECT_TRUE(Has(path, NavLinkKind::Ladder)) << Describe(path);
  EXPECT_NEAR(path.back().position.y, 10, 0.2f) << Describe(path);
  EXPECT_LT(Flat(path.back().position, top), 1.5f) << Describe(path);
  // And back down the same way: a ladder goes both ways, and the tower is too high to jump.
  std::vector<NavWaypoint> down;
  // The path goes into a second vector, though the same one could be reused: FindPath replaces
  // what it is given.
  ASSERT_TRUE(nav->FindPath(top, m.Spawns()[0], down));
  EXPECT_TRUE(Has(down, NavLinkKind::Ladder)) << Describe(down);
  EXPECT_FALSE(Has(down, NavLinkKind::Drop)) << Describe(down);
  // A bot halfway up still has a way on.
  Vector3 ladder = m.app.Find("TowerLadder")->transform().position();
  EXPECT_TRUE(nav->FindPath(ladder, m.Spawns()[0], down));
}

// Covers both ways through the water: in from a spawn point by swimming, and out from the bottom,
// where the way to dry ground has to include a ladder.
TEST_P(EachMap, ARouteIntoThePoolSwimsAndTheFloorOfThePoolIsLeftByItsLadder) {
  MapApp m(GetParam());
  ASSERT_TRUE(m.loaded);
  auto nav = m.Planner();
  Vector3 pool = m.app.Find("Water")->transform().position();
  std::vector<NavWaypoint> path;
  ASSERT_TRUE(nav->FindPath(m.Spawns()[0], pool, path));
  EXPECT_TRUE(Has(path, NavLinkKind::Swim)) << Describe(path);
  EXPECT_TRUE(nav->InWater(path.back().position));
  EXPECT_LT(Flat(path.back().position, pool), 0.5f) << Describe(path);
  // From the floor of the pool, deep under water, out to dry ground.
  Vector3 floor = m.app.Find("PoolFloor")->transform().position() + Vector3(0, 0.5f, 0);
  std::optional<Vector3> bottom = nav->Nearest(floor, 1.0f);
  ASSERT_TRUE(bottom.has_value());
  ASSERT_TRUE(nav->FindPath(*bottom, m.Spawns()[0], path));
  // The first waypoint is the start itself, so its kind describes where the route begins: here, in
  // water.
  EXPECT_TRUE(path.front().kind == NavLinkKind::Swim) << Describe(path);
  auto climb = std::find_if(path.begin(), path.end(),
                            [](const NavWaypoint& w) { return w.kind == NavLinkKind::Ladder; });
  ASSERT_NE(climb, path.end()) << Describe(path);
  // The waypoint found is the far end of the ladder leg, so its position must already be out of
  // the pool.
  EXPECT_FALSE(nav->InWater(climb->position))
      << "the ladder ends on dry ground: " << Describe(path);
  EXPECT_FALSE(nav->InWater(path.back().position));
}

// Looks at the mesh's links directly for rules that hold for each drop on the map, then at two
// routes to see that the planner uses a drop downwards and not upwards.
TEST_P(EachMap, TheDeckHasHarmlessDropsAndTheTowerNone) {
  MapApp m(GetParam());
  ASSERT_TRUE(m.loaded);
  auto nav = m.Planner();
  Vector3 deck = m.app.Find("Deck")->transform().position();
  Vector3 tower = m.app.Find("Tower")->transform().position();
  int deckDrops = 0;
  for (const bots::NavLink& l : nav->links()) {
    if (l.kind != NavLinkKind::Drop) continue;
    // A height difference within the agent's climb is a plain step that can be walked both ways,
    // so a drop link must be higher than that.
    EXPECT_GT(l.from.y - l.to.y, nav->agent().climb);
    EXPECT_LE(l.from.y - l.to.y, 8.0f) << "a drop that hurts";
    // The 8 m limit already excludes a fall from 10 m to the ground. This also catches a shorter
    // one off the top, say to something 3 m high, which would be 7 m.
    EXPECT_FALSE(Flat(l.from, tower) < 2.5f && l.from.y > 9) << "off the tower top";
    // Counts links that leave near the deck's centre at its top, 1.5 m up, and land at ground
    // level. Drops elsewhere on the map do not count here.
    if (Flat(l.from, deck) < 3 && std::abs(l.from.y - 1.5f) < 0.2f && std::abs(l.to.y) < 0.2f) {
      ++deckDrops;
    }
  }
  EXPECT_GT(deckDrops, 0);
  // Off the deck to the ground on its far side: the drop is shorter than the way round by the ramp.
  Vector3 onDeck(deck.x, 1.5f, deck.z);
  Vector3 below(deck.x, 0, deck.z - 3.5f);
  std::vector<NavWaypoint> path;
  ASSERT_TRUE(nav->FindPath(onDeck, below, path));
  EXPECT_TRUE(Has(path, NavLinkKind::Drop)) << Describe(path);
  // A drop is one way: the way up goes by the ramp.
  ASSERT_TRUE(nav->FindPath(below, onDeck, path));
  EXPECT_FALSE(Has(path, NavLinkKind::Drop)) << Describe(path);
  EXPECT_NEAR(path.back().position.y, 1.5f, 0.2f) << Describe(path);
}

TEST_P(EachMap, AStraightWalkStopsAtWallsLedgesAndWater) {
  MapApp m(GetParam());
  ASSERT_TRUE(m.loaded);
  auto nav = m.Planner();
  Vector3 tower = m.app.Find("Tower")->transform().position();
  Vector3 deck = m.app.Find("Deck")->transform().position();
  Vector3 pool = m.app.Find("Water")->transform().position();
  Vector3 spawn = m.Spawns()[0];
  // Each case is a segment and whether it can be followed without a link. Water does not end such
  // a walk: the segment from 5 m before the pool's centre to 5 m past it is expected to pass. The
  // deck case fails at the ledge, although a drop leads down there.
  struct Case {
    const char* what;
    Vector3 from, to;
    bool walks;
  } cases[] = {
      {"open ground", spawn, spawn + Vector3(0, 0, 3), true},
      {"through the tower", Vector3(tower.x - 3, 0, tower.z), Vector3(tower.x + 3, 0, tower.z),
       false},
      {"off the deck's edge", Vector3(deck.x, 1.5f, deck.z), Vector3(deck.x, 0, deck.z - 4), false},
      {"across the pool, swimming", Vector3(pool.x, 0, pool.z - 5), Vector3(pool.x, 0, pool.z + 5),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(nav->StraightWalk(c.from, c.to), c.walks) << c.what;
  EXPECT_TRUE(nav->InWater(pool));
  EXPECT_FALSE(nav->InWater(spawn));
}

// Three outcomes are kept apart: a goal on an island of mesh gives a route to the closest
// reachable spot, a goal with no mesh near it gives the start alone, and a start off the mesh
// gives false.
TEST_P(EachMap, AGoalNoOneCanReachEndsTheRouteAtTheClosestReachableSpot) {
  MapApp m(GetParam());
  ASSERT_TRUE(m.loaded);
  auto nav = m.Planner();
  Vector3 spawn = m.Spawns()[0];
  // The duct's roof is walkable but only a jump leads there; the sky is nowhere.
  Vector3 duct = m.app.Find("Duct")->transform().position() + Vector3(0, 0.15f, 0);
  std::vector<NavWaypoint> path;
  ASSERT_TRUE(nav->FindPath(spawn, duct, path));
  // The end must lie at ground level beside the duct. A height near the roof's would mean that the
  // route claims to get up there.
  EXPECT_LT(path.back().position.y, 0.3f) << Describe(path);
  EXPECT_LT(Flat(path.back().position, duct), 2.5f) << Describe(path);
  ASSERT_TRUE(nav->FindPath(spawn, Vector3(0, 300, 0), path));
  EXPECT_EQ(path.size(), 1u) << "no goal near the ground: stay";
  EXPECT_FALSE(nav->FindPath(Vector3(500, 0, 500), spawn, path));
  // The vector still held one waypoint from the query before, so this shows that a failed call
  // clears it and a caller cannot follow a stale route.
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(nav->Nearest(Vector3(0, 300, 0)).has_value());
}

TEST_P(EachMap, RoutesBetweenRandomSpotsAreUnbroken) {
  MapApp m(GetParam());
  ASSERT_TRUE(m.loaded);
  auto nav = m.Planner();
  std::mt19937 rng(7);
  for (int i = 0; i < 60; ++i) {
    // The two draws happen in the order written, since declarators in one declaration are
    // evaluated one after the other. With the fixed seed, the 60 pairs are the same in each run on
    // the same mesh.
    std::optional<Vector3> a = nav->RandomPoint(rng), b = nav->RandomPoint(rng);
    ASSERT_TRUE(a && b);
    std::vector<NavWaypoint> path;
    ASSERT_TRUE(nav->FindPath(*a, *b, path));
    EXPECT_LT(glm::length(path.front().position - *a), 0.05f);
    for (std::size_t k = 1; k < path.size(); ++k) {
      const NavWaypoint& w = path[k];
      bool link = w.kind == NavLinkKind::Ladder || w.kind == NavLinkKind::Drop;
      // The same rule as for the spawn points: a leg is a ladder, a drop, or a segment that
      // StraightWalk accepts, swimming included.
      EXPECT_TRUE(link || nav->StraightWalk(path[k - 1].position, w.position))
          << "leg " << k << " of " << Describe(path);
    }
    // Every spot drawn is reachable from every other.
    EXPECT_LT(glm::length(path.back().position - *b), 0.05f) << Describe(path);
  }
}

TEST_P(EachMap, TheSameSeedDrawsTheSameSpots) {
  MapApp m(GetParam());
  ASSERT_TRUE(m.loaded);
  auto nav = m.Planner();
  std::mt19937 one(3), two(3);
  // Two generators are needed because a draw advances the one it is given. The points are compared
  // exactly, with no tolerance: repeatable runs depend on equal draws, not on close ones.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(nav->RandomPoint(one), nav->RandomPoint(two));
}

// A map added here needs objects named Tower, TowerLadder, Deck, Water, PoolFloor and Duct, laid
// out to the heights the tests expect: tower top at 10, deck at 1.5, ground at 0.
INSTANTIATE_TEST_SUITE_P(FirstMode, EachMap, ::testing::Values("Warehouse", "Outpost"));

TEST(NavMeshCache, AppsOnManyThreadsShareOneMeshPerMapVersion) {
  constexpr int kApps = 4;
  std::vector<std::unique_ptr<MapApp>> apps;
  // The Apps are loaded one after another on this thread, so that what runs at the same time below
  // is just the making of the planners.
  for (int i = 0; i < kApps; ++i) apps.push_back(std::make_unique<MapApp>("Outpost"));
  std::vector<std::unique_ptr<NavMesh>> planners(kApps);
  std::vector<std::thread> threads;
  for (int i = 0; i < kApps; ++i) {
    // The index is captured by value because the loop changes it while threads run. Each thread
    // writes its own slot of a vector sized beforehand, so the writes need no lock.
    threads.emplace_back([&, i] { planners[i] = apps[i]->Planner(); });
  }
  for (auto& t : threads) t.join();
  ASSERT_TRUE(planners[0]);
  for (int i = 1; i < kApps; ++i) {
    ASSERT_TRUE(planners[i]);
    EXPECT_EQ(planners[i]->shared(), planners[0]->shared());
    // The mesh is shared but the planner objects are not, which is what lets the threads below
    // query without waiting for one another.
    EXPECT_NE(planners[i].get(), planners[0].get());
  }
  // Each planner queries on its own: the same question gets the same answer on every thread.
  std::vector<std::vector<NavWaypoint>> paths(kApps);
  threads.clear();
  Vector3 from = apps[0]->Spawns()[0], to = apps[0]->Spawns()[15];
  for (int i = 0; i < kApps; ++i) {
    threads.emplace_back([&, i] {
      // Repeated so that the threads' queries are likely to overlap. Each call overwrites the last
      // path, and the final one is compared with the first planner's, exactly.
      for (int k = 0; k < 50; ++k) planners[i]->FindPath(from, to, paths[i]);
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 1; i < kApps; ++i) {
    ASSERT_EQ(paths[i].size(), paths[0].size());
    for (std::size_t k = 0; k < paths[0].size(); ++k)
      EXPECT_EQ(paths[i][k].position, paths[0][k].position);
  }
  // A map edited after loading (a cover moved) is another version, with a mesh of its own.
  MapApp edited("Outpost");
  // The cover is moved before the planner is asked for, as the mesh is chosen from the scene's
  // state at that moment, not from the map's name alone.
  edited.app.Find("Cover1")->transform().SetPosition(Vector3(-20, 1.25f, 20));
  EXPECT_NE(edited.Planner()->shared(), planners[0]->shared());
  EXPECT_NE(MapApp("Warehouse").Planner()->shared(), planners[0]->shared());
}

// A copy of the game's own assets that a test may add scenes to or edit.
class AssetsCopy {
 public:
  // The whole tree is copied into a temporary directory of this object, so edits reach neither the
  // game's assets nor another test's copy.
  AssetsCopy() { fs::copy(HF_ASSETS_DIR, dir(), fs::copy_options::recursive); }
  // The objects text is the inside of a JSON array: objects separated by commas, without the
  // brackets. The name becomes the file's name and is what LoadSceneNow is given. A scene already
  // there under that name is replaced.
  void AddScene(const std::string& name, const std::string& objects) {
    std::ofstream(dir() / "maps" / (name + ".json"))
        << R"({"kind": "scene", "objects": [)" << objects << "]}";
  }
  // Sets fields of a component of the player template's root.
  void EditPlayer(const std::string& component, const nlohmann::json& fields) {
    fs::path file = dir() / "templates" / "MyPlayer.json";
    // The file is read completely and closed at the end of this statement, before it is opened
    // again for writing below, which empties it.
    nlohmann::json t = nlohmann::json::parse(std::ifstream(file));
    for (auto& c : t["root"]["components"]) {
      // Given fields are overwritten and the others kept. A component type that the root does not
      // have changes nothing and raises no error, so the name must match exactly.
      if (c["type"] == component) c["fields"].update(fields);
    }
    std::ofstream(file) << t.dump();
  }
  const fs::path& dir() const { return dir_.path(); }

 private:
  testing_support::TempDir dir_{"nav"};
};

// Gives the player's template unusual measures before the map is loaded and checks that each
// arrives in the agent, then that the mesh itself differs.
TEST(NavMeshAgent, TheMeshIsBuiltForThePlayerTemplatesBody) {
  AssetsCopy assets;
  assets.EditPlayer("CharacterController",
                    {{"radius", 0.9}, {"height", 1.5}, {"stepOffset", 0.5}, {"slopeLimit", 50}});
  assets.EditPlayer("FPSController", {{"slideLimit", 35}, {"normalFDTreshold", 4}});
  MapApp m("Outpost", assets.dir());
  ASSERT_TRUE(m.loaded);
  auto nav = m.Planner();
  const bots::NavAgent& a = nav->agent();
  EXPECT_FLOAT_EQ(a.radius, 0.9f);
  EXPECT_FLOAT_EQ(a.height, 1.5f);
  EXPECT_FLOAT_EQ(a.climb, 0.5f);
  // With a slope limit of 50 and a slide limit of 35 the agent gets 35: ground between the two
  // could be stepped on, but the player would slide there.
  EXPECT_FLOAT_EQ(a.maxSlope, 35) << "the flatter of slope and slide limit";
  EXPECT_LT(a.maxDrop, 4);
  // Another body is another mesh, and a wider one keeps farther from walls.
  MapApp plain("Outpost");
  EXPECT_NE(plain.Planner()->shared(), nav->shared());
  Vector3 tower = m.app.Find("Tower")->transform().position();
  std::optional<Vector3> wide = nav->Nearest(Vector3(tower.x + 1.6f, 0, tower.z), 2);
  ASSERT_TRUE(wide.has_value());
  // The spot asked for is 1.6 m from the tower's centre, and the answer must be more than 2.3 m
  // away: the body's radius of 0.9 keeps the mesh off the wall, with 0.1 m of slack.
  EXPECT_GT(wide->x - tower.x, 1.5f + 0.8f);

  // Deleted only now, after the edited map was built from it. The scene still loads without the
  // template; the error comes when the planner needs the body's measures.
  fs::remove(assets.dir() / "templates" / "MyPlayer.json");
  MapApp missing("Outpost", assets.dir());
  ASSERT_TRUE(missing.loaded);
  try {
    missing.Planner();
    // Reached only when Planner did not throw, so a missing error fails the test instead of
    // passing unnoticed.
    ADD_FAILURE() << "built without a player";
  } catch (const bots::NavBuildError& e) {
    EXPECT_NE(std::string(e.what()).find("\"MyPlayer\" cannot be read"), std::string::npos)
        << e.what();
  }
}

TEST(NavMeshErrors, AMapWithoutWalkableGroundIsRefusedNamingTheMapAndWhy) {
  // Each scene loads without trouble and fails at a different stage: no collider, a beam 0.5 m
  // wide, a 60 degree slope, and good ground with its one spawn point 50 m off. The why text is
  // the part of the message that tells these apart.
  struct Case {
    const char* what;
    const char* objects;
    const char* why;
  } cases[] = {
      {"nothing solid", R"({"name": "Sky", "tag": "SpawnPoint", "position": [0, 1, 0]})",
       "no solid collider"},
      {"a floor too narrow for a player",
       R"({"name": "Beam", "components": [{"type": "BoxCollider", "fields": {"size": [0.5, 0.2, 20]}}]})",
       "no walkable area"},
      {"only a slope too steep",
       R"({"name": "Slope", "rotation": [0, 0, 60], "components": [{"type": "BoxCollider", "fields": {"size": [20, 0.2, 20]}}]})",
       "no walkable area"},
      {"spawn points off the ground",
       R"({"name": "Floor", "components": [{"type": "BoxCollider", "fields": {"size": [20, 0.2, 20]}}]},
          {"name": "S", "tag": "SpawnPoint", "position": [50, 1, 50]})",
       "spawn points stands on walkable ground"},
  };
  for (const Case& c : cases) {
    // A new copy for each case, since all of them write a scene of the same name.
    AssetsCopy assets;
    assets.AddScene("Bare", c.objects);
    MapApp m("Bare", assets.dir());
    ASSERT_TRUE(m.loaded) << c.what;
    try {
      m.Planner();
      ADD_FAILURE() << c.what << ": built";
    } catch (const bots::NavBuildError& e) {
      std::string text = e.what();
      EXPECT_NE(text.find("map 'Bare'"), std::string::npos) << text;
      EXPECT_NE(text.find(c.why), std::string::npos) << c.what << ": " << text;
    }
  }
}

}  // namespace
}  // namespace hf::testing
