// The maps have what moving needs, and a map whose volumes lack their parts is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "MovementFixture.h"
#include "engine/core/GameObject.h"
#include "game/GameTypes.h"
#include "game/movement/PlatformMover.h"
#include "game/movement/WaterVolume.h"
#include "physics/BoxCollider.h"
#include "physics/Physics.h"
#include "physics/PhysicsSetup.h"
#include "physics/Rigidbody.h"
#include "support/QuietApp.h"

namespace hf::testing {
namespace {

namespace fs = std::filesystem;
using engine::Vector3;

class Maps : public ::testing::TestWithParam<const char*> {};

// Loads each map through a real one-player match, then checks its tagged objects, volumes and
// spawn points by asking the running scene and its physics, not by reading the map file.
TEST_P(Maps, HoldWhatMovingNeedsAndSpawnOnWalkableGround) {
  OnMap w(GetParam());
  ASSERT_TRUE(w.ok);
  engine::App& app = w.app();
  engine::AppScope scope(app);
  auto tagged = [&app](const char* tag) { return app.FindGameObjectsWithTag(tag); };
  for (const char* surface : {"Concrete", "Grass", "Wood", "Dirt", "Metal"}) {
    EXPECT_FALSE(tagged(surface).empty()) << surface;
  }
  ASSERT_GE(tagged("Ladder").size(), 2u);
  // A ladder has to be a trigger so that a player can move into its box instead of being stopped
  // by it.
  for (engine::GameObject* l : tagged("Ladder")) {
    auto* box = l->GetComponent<physics::BoxCollider>();
    ASSERT_TRUE(box && l->GetComponent<Ladder>()) << l->name();
    EXPECT_TRUE(box->isTrigger()) << l->name();
  }
  ASSERT_EQ(tagged("Platform").size(), 1u);
  EXPECT_NE(tagged("Platform")[0]->GetComponent<PlatformMover>(), nullptr);
  auto water = app.FindObjectsOfType<WaterVolume>();
  ASSERT_EQ(water.size(), 1u);
  // Deep enough to dive: the floor lies well below the height where the head goes under.
  Vector3 centre = water[0]->transform().position();
  physics::RaycastHit floor;
  // Triggers are ignored so that a trigger volume can't be taken for the floor.
  ASSERT_TRUE(physics::Physics::Raycast(centre, Vector3(0, -1, 0), floor, 10,
                                        physics::kDefaultRaycastLayers,
                                        physics::TriggerInteraction::Ignore));
  EXPECT_LT(floor.point.y, water[0]->SurfaceHeight() - 3);
  int crates = 0;
  // Crates are recognised by their physics: bodies that forces can move, with a mass of 10 or
  // less.
  for (auto* body : app.FindObjectsOfType<physics::Rigidbody>()) {
    if (!body->isKinematic() && body->mass() <= 10) ++crates;
  }
  EXPECT_GE(crates, 3);
  // A drop that hurts: the tower top lies more than the fall threshold above the ground.
  engine::GameObject* tower = app.Find("Tower");
  ASSERT_NE(tower, nullptr);
  EXPECT_GT(tower->GetComponent<physics::BoxCollider>()->size().y, 9.0f);

  auto spawns = tagged("SpawnPoint");
  ASSERT_EQ(spawns.size(), 30u);
  // The local player already stands in the map, so its own colliders may turn up at the spawn
  // point it was given.
  auto* self = &w.fps().gameObject();
  for (engine::GameObject* s : spawns) {
    Vector3 p = s->transform().position();
    physics::RaycastHit ground;
    ASSERT_TRUE(physics::Physics::Raycast(p, Vector3(0, -1, 0), ground, 1.2f)) << s->name();
    // A normal with y above 0.99 allows a slope of about 8 degrees at most.
    EXPECT_GT(ground.normal.y, 0.99f) << s->name();
    EXPECT_NEAR(p.y - ground.point.y, 1.08f, 0.01f) << s->name() << ": the capsule rests there";
    // The sphere reaches down to 0.2 - 0.7 = -0.5 from the spawn point, while the ground lies 1.08
    // below. Flat ground is therefore never reported, and what is found would block the player's
    // body.
    for (physics::Collider* c : physics::Physics::OverlapSphere(p + Vector3(0, 0.2f, 0), 0.7f)) {
      EXPECT_EQ(&c->gameObject(), self) << s->name() << " overlaps " << c->gameObject().name();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FirstMode, Maps, ::testing::Values("Warehouse", "Outpost"));

// A map file with one broken volume, next to the game's other assets.
class BrokenMap {
 public:
  // Writes a scene with a floor at index 0 and the given object at index 1, which is why errors
  // name /objects/1. The folder name is the same for the whole process and is wiped here, so two
  // of these must not live at once.
  explicit BrokenMap(const std::string& object) {
    dir_ = fs::temp_directory_path() / ("hf-broken-map-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "Broken.json")
        << R"({"kind": "scene", "objects": [{"name": "Floor", "components": [{"type": "BoxCollider"}]},)"
        << object << "]}";
  }
  // The error_code form reports a failed removal without throwing, since an exception leaving a
  // destructor would end the test program.
  ~BrokenMap() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

TEST(MapVolumes, AVolumeWithoutItsPartsRefusesTheMapNamingFileAndPlace) {
  struct Case {
    const char* what;
    const char* object;
    const char* message;
  } cases[] = {
      {"ladder without a box", R"({"name": "L", "components": [{"type": "Ladder"}]})",
       "Ladder on 'L': a ladder needs a BoxCollider"},
      {"ladder without height",
       R"({"name": "L", "components": [{"type": "BoxCollider", "fields": {"size": [1, 0, 1]}}, {"type": "Ladder"}]})",
       "Ladder on 'L': the ladder's box has no height"},
      {"water without a box", R"({"name": "W", "components": [{"type": "WaterVolume"}]})",
       "WaterVolume on 'W': water needs a BoxCollider"},
      {"platform with one waypoint",
       R"({"name": "P", "components": [{"type": "PlatformMover", "fields": {"waypoints": [[0, 0, 0]]}}]})",
       "PlatformMover on 'P': a moving platform needs at least two waypoints"},
  };
  for (const Case& c : cases) {
    // Declared before the app, so the folder outlives the app that loads from it and is gone
    // before the next case makes its own.
    BrokenMap map(c.object);
    engine::App app(testing_support::QuietConfig("test", GameRegistry(), map.dir()));
    physics::InstallPhysics(app);
    EXPECT_FALSE(app.LoadSceneNow("Broken")) << c.what;
    bool named = false;
    for (const auto& line : app.log().lines()) {
      // File, place and message must stand on the same log line. Earlier matches are kept, so
      // other lines may follow it.
      named = named || (line.text.find("Broken.json: /objects/1") != std::string::npos &&
                        line.text.find(c.message) != std::string::npos);
    }
    EXPECT_TRUE(named) << c.what;
  }
}

// The map text gives neither a tag nor a trigger flag, so both must come from loading the Ladder
// component.
TEST(MapVolumes, ACompleteLadderIsMadeATriggerAndTagged) {
  BrokenMap map(
      R"({"name": "L", "components": [{"type": "BoxCollider", "fields": {"size": [1, 4, 1]}}, {"type": "Ladder"}]})");
  engine::App app(testing_support::QuietConfig("test", GameRegistry(), map.dir()));
  physics::InstallPhysics(app);
  ASSERT_TRUE(app.LoadSceneNow("Broken"));
  engine::AppScope scope(app);
  engine::GameObject* l = app.Find("L");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->tag(), "Ladder");
  EXPECT_TRUE(l->GetComponent<physics::BoxCollider>()->isTrigger());
  app.Tick(0.02f);
  // The climb direction carries the box's height as its length: a size of 4 along y gives (0, 4,
  // 0), not a unit vector.
  EXPECT_EQ(l->GetComponent<Ladder>()->ClimbDirection(), Vector3(0, 4, 0));
}

}  // namespace
}  // namespace hf::testing
