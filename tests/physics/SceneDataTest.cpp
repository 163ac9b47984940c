#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "PhysicsScene.h"
#include "engine/EngineTypes.h"
#include "engine/data/TypeRegistry.h"
#include "physics/LayerMask.h"
#include "physics/PhysicsSetup.h"

namespace hf::physics {
namespace {

using engine::Vector3;
using testing::PhysicsScene;

// A game component with layer mask fields, as a weapon's hit masks are.
class Aim : public engine::Component {
 public:
  LayerMask mask;
  LayerMask everything;
};

std::shared_ptr<const engine::TypeRegistry> Registry() {
  auto r = std::make_shared<engine::TypeRegistry>();
  engine::RegisterEngineTypes(*r);
  RegisterPhysicsTypes(*r);
  r->AddComponent<Aim>("Aim").Field("mask", &Aim::mask).Field("everything", &Aim::everything);
  return r;
}

PhysicsScene LoadedArena() {
  return PhysicsScene(testing_support::QuietConfig("test", Registry(), HF_TEST_ASSETS_DIR "/physics"));
}

TEST(SceneData, CollidersBodiesAndControllersComeFromDataFiles) {
  PhysicsScene s = LoadedArena();
  ASSERT_TRUE(s.app.LoadSceneNow("Arena")) << s.app.log().lines().back().text;

  auto* ladder = s.app.Find("Ladder")->GetComponent<BoxCollider>();
  EXPECT_TRUE(ladder->isTrigger());
  EXPECT_EQ(ladder->size(), Vector3(1, 3, 1));
  EXPECT_EQ(ladder->center(), Vector3(0, 1.5f, 0));
  auto* body = s.app.Find("Crate")->GetComponent<Rigidbody>();
  EXPECT_EQ(body->mass(), 2);
  EXPECT_EQ(body->drag(), 0.5f);
  EXPECT_EQ(s.app.Find("Pole")->GetComponent<CapsuleCollider>()->direction(), 2);
  auto* cc = s.app.Find("Player")->GetComponent<CharacterController>();
  EXPECT_EQ(cc->height(), 1.8f);
  EXPECT_EQ(cc->radius(), 0.4f);
  EXPECT_EQ(cc->center(), Vector3(0, 0.1f, 0));
  EXPECT_EQ(cc->stepOffset(), 0.4f);
  EXPECT_EQ(cc->slopeLimit(), 50);
  EXPECT_EQ(cc->skinWidth(), 0.05f);
  auto* aim = s.app.Find("Player")->GetComponent<Aim>();
  EXPECT_EQ(aim->mask, LayerMask::GetMask({"HumanHitBox", "ZombieHitBox"}));
  EXPECT_EQ(aim->everything, kAllLayers);

  // The scene works: the crate falls onto the ground, the player stands on it.
  s.Steps(100);
  EXPECT_NEAR(s.app.Find("Crate")->transform().position().y, 0.5f, 0.02f);
  EXPECT_EQ(cc->Move({0, -0.2f, 0}), kCollidedBelow);
  RaycastHit hit;
  ASSERT_TRUE(s.world().Raycast({-3, 5, 0}, {0, -1, 0}, hit, kInfinity, ~LayerMask::Layer(8)));
  EXPECT_EQ(hit.gameObject()->name(), "Ground");
}

TEST(SceneData, AnUnknownLayerNameRefusesTheScene) {
  PhysicsScene s = LoadedArena();
  EXPECT_FALSE(s.app.LoadSceneNow("UnknownLayer"));
  EXPECT_EQ(s.app.log().Count(engine::LogLevel::Error,
                              "/objects/0/components/0/fields/mask/1: unknown layer 'Walls'"),
            1u);
}

TEST(SceneData, PersistentCollidersMoveIntoTheNextScenesWorld) {
  PhysicsScene s = LoadedArena();
  ASSERT_TRUE(s.app.LoadSceneNow("Arena"));
  engine::GameObject* player = s.app.Find("Player");
  s.app.DontDestroyOnLoad(player);
  auto* cc = player->GetComponent<CharacterController>();
  PhysicsWorld* arena = &s.world();
  ASSERT_TRUE(s.app.LoadSceneNow("Empty"));
  EXPECT_NE(&s.world(), arena);
  EXPECT_TRUE(cc->inWorld());
  RaycastHit hit;
  // The old scene's ground is gone; the carried player and the new scene's sphere are there.
  EXPECT_FALSE(s.world().Raycast({10, 5, 0}, {0, -1, 0}, hit));
  ASSERT_TRUE(s.world().Raycast({-3, 5, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider.Get(), cc);
  ASSERT_TRUE(s.world().Raycast({0, 5, 0}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.gameObject()->name(), "Lonely");
  // It still moves, and meets what the new scene holds.
  EXPECT_EQ(cc->Move({3, 0, 0}), kCollidedSides);
  // Stopped a skin (0.05) from the sphere: its lower sphere centre (y 0.6) 2.45 from the origin.
  EXPECT_NEAR(player->transform().position().x, -std::sqrt(2.45f * 2.45f - 0.36f), 0.01f);
}

}  // namespace
}  // namespace hf::physics
