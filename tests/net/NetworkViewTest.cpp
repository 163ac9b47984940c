// Network views on their own: the transform synchroniser's interpolation and jumps,
// and the stream of several observed components read back in order.
#include <gtest/gtest.h>

#include <cmath>

#include "NetFixture.h"

namespace hf::net::testing {
namespace {

struct TwoPlayers : ::testing::Test {
  SimHarness sim{NetOptions(2)};
  engine::GameObject* owned = nullptr;
  engine::GameObject* copy = nullptr;
  void SetUp() override {
    ASSERT_TRUE(Enter(sim, 0));
    ASSERT_TRUE(Enter(sim, 1));
    owned = sim.client(1).Instantiate("NetPlayer", {0, 0, 0}, engine::IdentityRotation());
    ASSERT_TRUE(sim.RunUntil([&] { return NetPlayers(sim.app(0)).size() == 1; }, 2));
    copy = NetPlayers(sim.app(0))[0];
  }
};

TEST_F(TwoPlayers, RemoteCopiesFollowTheOwnerSmoothlyAndALittleBehind) {
  constexpr float kSpeed = 5;  // units per second along x
  float lastX = copy->transform().position().x;
  float largestStep = 0;
  for (int frame = 0; frame < 150; ++frame) {
    owned->transform().SetPosition({kSpeed * static_cast<float>(sim.now()), 0, 0});
    owned->transform().SetRotation(glm::angleAxis(static_cast<float>(sim.now()), engine::Vector3(0, 1, 0)));
    sim.Step();
    float x = copy->transform().position().x;
    EXPECT_GE(x, lastX - 1e-4f) << "frame " << frame;  // never runs backwards
    if (frame > 25) largestStep = std::max(largestStep, x - lastX);  // after the first pose
    lastX = x;
  }
  // Interpolated frames move by about speed × frame time, never by a whole stream interval.
  EXPECT_LT(largestStep, kSpeed * 0.04f);
  float ownerX = owned->transform().position().x;
  float behind = ownerX - copy->transform().position().x;
  EXPECT_GT(behind, 0.3f);   // shown in the past ...
  EXPECT_LT(behind, 1.5f);   // ... by about one and a half stream intervals
  float angle = glm::angle(copy->transform().rotation());
  EXPECT_NEAR(angle, static_cast<float>(sim.now()) - behind / kSpeed, 0.2f);
  // When the owner stops, the copy arrives exactly.
  sim.RunFor(1);
  EXPECT_NEAR(copy->transform().position().x, ownerX, 1e-4f);
}

// A pose that is late (or lost) leaves the copy going on along the last step for one
// stream interval at the most, then resting there; the next pose takes it on from there,
// and past a jump it does not go on at all.
TEST_F(TwoPlayers, ACopyGoesOnAlongItsLastStepForOneIntervalWhenThePoseIsLate) {
  engine::App& app = sim.app(0);
  engine::AppScope scope(app);
  auto* sync = app.CreateGameObject("Alone")->AddComponent<NetworkTransformSync>();
  sync->syncRotation = false;
  RoomClient& client = sim.client(0);
  auto pose = [&](double time, float x) {
    engine::ValueArray values{engine::Value(engine::Vector3(x, 0, 0))};
    SerializeStream s(values, nullptr);
    sync->OnSerializeNetworkView(s, MessageInfo{nullptr, 0, time, nullptr});
  };
  auto at = [&] {
    sync->Update();
    return sync->transform().position().x;
  };
  const double t0 = client.Time();
  // One unit a stream interval (0.1 s); shown one interval behind the newest.
  pose(t0 - 0.3, 0);
  pose(t0 - 0.2, 1);
  pose(t0 - 0.1, 2);
  EXPECT_NEAR(at(), 2, 1e-4f);
  struct Case {
    double later;  // seconds after t0
    float x;
  } cases[] = {{0.05, 2.5f}, {0.1, 3.0f}, {0.2, 3.0f}, {1.0, 3.0f}};
  for (const Case& c : cases) {
    sim.RunFor(t0 + c.later - client.Time());
    EXPECT_NEAR(at(), c.x, 0.1f) << c.later;
  }
  // The owner had stopped short of that: the poses that come take the copy back there.
  pose(client.Time() - 0.05, 2.8f);
  sim.RunFor(0.1);
  pose(client.Time() - 0.05, 2.8f);
  sim.RunFor(0.2);
  EXPECT_NEAR(at(), 2.8f, 1e-4f);
  // A jump: no going on past it.
  pose(client.Time() - 0.1, 9);
  sim.RunFor(0.3);
  EXPECT_NEAR(at(), 9, 1e-4f);
}

TEST_F(TwoPlayers, AFarMoveIsAJumpNotASlide) {
  sim.RunFor(0.5);
  owned->transform().SetPosition({100, 0, 0});
  bool sawMiddle = false;
  for (int frame = 0; frame < 50; ++frame) {
    sim.Step();
    float x = copy->transform().position().x;
    if (x > 1 && x < 99) sawMiddle = true;
  }
  EXPECT_FALSE(sawMiddle);
  EXPECT_FLOAT_EQ(copy->transform().position().x, 100);
}

TEST_F(TwoPlayers, EveryViewOfAnObjectStreamsAndTheOwnerIgnoresItsOwnPose) {
  // Two views (root and "Hand") stream on their own; the root's two observed
  // components read back their own values in order.
  auto* hand = copy->transform().children().front()->gameObject().GetComponent<NetProbe>();
  sim.RunFor(1);
  EXPECT_GT(copy->GetComponent<NetProbe>()->streamReads, 5);
  EXPECT_GT(hand->streamReads, 5);
  EXPECT_EQ(copy->GetComponent<NetworkTransformSync>()->bufferedPoses() > 0, true);
  EXPECT_EQ(owned->GetComponent<NetworkTransformSync>()->bufferedPoses(), 0u);
  EXPECT_FALSE(sim.app(0).log().Count(engine::LogLevel::Error) > 0);
}

}  // namespace
}  // namespace hf::net::testing
