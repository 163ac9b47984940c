// What the client makes of the scene's bare data: a remote player's body must stand,
// walk, crouch, jump, fall dead and swim the way its animator says, and a particle
// system's effect must show its particles while the system lives and none after.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "client/BodyPose.h"
#include "client/ParticleView.h"

namespace {

using hf::client::BodyMotion;
using hf::client::BodyPoseInput;
using hf::client::ParticleKind;
using hf::client::PoseBody;
using hf::client::PosedBody;

// The lowest point of the body's shapes (each a unit cube or sphere placed by its matrix).
float Lowest(const PosedBody& body) {
  float lowest = 1e9f;
  for (const auto& part : body.parts) {
    for (int corner = 0; corner < 8; ++corner) {
      glm::vec4 c((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f,
                  (corner & 4) ? 0.5f : -0.5f, 1);
      if (part.sphere) c = glm::vec4(glm::vec3(c) * 0.0f + glm::vec3(0, -1, 0), 1);
      lowest = std::min(lowest, (part.model * c).y);
    }
  }
  return lowest;
}

TEST(BodyPose, EachMotionPutsHeadAndFeetWhereThatMotionHasThem) {
  PosedBody stand = PoseBody({BodyMotion::Idle, 0.3f});
  struct Case {
    const char* name;
    BodyPoseInput input;
    bool onGround;
    float headMin, headMax;  // height of the head
  };
  const Case cases[] = {
      {"standing", {BodyMotion::Idle, 0.3f}, true, 1.5f, 1.9f},
      {"walking", {BodyMotion::Walk, 0.25f}, true, 1.45f, 1.9f},
      {"crouching", {BodyMotion::Crouch, 0.5f}, true, 0.8f, stand.head.y - 0.3f},
      {"jumping", {BodyMotion::Jump, 0.2f}, false, 1.5f, 2.4f},
      {"dead", {BodyMotion::Dead, 1.0f}, true, 0.0f, 0.45f},
      {"prone", {BodyMotion::Prone, 0.4f}, true, 0.0f, 0.7f},
  };
  for (const Case& c : cases) {
    PosedBody body = PoseBody(c.input);
    EXPECT_GE(body.head.y, c.headMin) << c.name;
    EXPECT_LE(body.head.y, c.headMax) << c.name;
    if (c.onGround) {
      EXPECT_NEAR(Lowest(body), 0.0f, 0.06f) << c.name << ": the feet are not on the ground";
    } else {
      EXPECT_GT(Lowest(body), 0.05f) << c.name << ": the feet did not leave the ground";
    }
  }
  // A death falls backwards over its first play; a swimmer lies face down, head ahead.
  EXPECT_LT(PoseBody({BodyMotion::Dead, 1.0f}).head.z, -1.0f);
  EXPECT_GT(PoseBody({BodyMotion::Dead, 0.1f}).head.y, PoseBody({BodyMotion::Dead, 0.6f}).head.y);
  EXPECT_GT(PoseBody({BodyMotion::Prone, 0.0f}).head.z, 1.0f);
}

TEST(BodyPose, TheWalkCycleSwingsTheLegsInTurnAndTheArmsFollowTheLookOrReachAhead) {
  PosedBody a = PoseBody({BodyMotion::Walk, 0.25f}), b = PoseBody({BodyMotion::Walk, 0.75f});
  EXPECT_GT(a.leftFoot.z - a.rightFoot.z, 0.3f);
  EXPECT_GT(b.rightFoot.z - b.leftFoot.z, 0.3f);

  for (float pitch : {-40.0f, 0.0f, 40.0f}) {
    PosedBody armed = PoseBody({BodyMotion::Walk, 0.25f, pitch, false, true});
    EXPECT_GT(armed.rightHand.z, 0.3f) << "pitch " << pitch;
    EXPECT_NEAR(std::asin(-armed.aim.y) * 180 / 3.14159265f, pitch, 12) << "pitch " << pitch;
  }
  PosedBody zombie = PoseBody({BodyMotion::Idle, 0.0f, 0, true, false});
  EXPECT_GT(zombie.rightHand.z, 0.45f);
  EXPECT_GT(zombie.rightHand.y, 1.1f);
  EXPECT_LT(PoseBody({BodyMotion::Idle, 0.0f}).rightHand.z, 0.2f);
}

TEST(ParticleView, AnEffectShowsParticlesWhileItLivesAndNoneAfter) {
  struct Case {
    ParticleKind kind;
    hf::client::ParticleTimes times;
  };
  const Case cases[] = {
      {ParticleKind::Blood, {0.1f, 0.6f, false, 0}},
      {ParticleKind::Dirt, {0.1f, 0.5f, false, 0}},
      {ParticleKind::Dust, {0.1f, 0.8f, false, 0}},
      {ParticleKind::FireBurst, {1.5f, 1.5f, false, 0}},
      {ParticleKind::Splash, {1.0f, 1.0f, false, 0}},
  };
  for (const Case& c : cases) {
    auto at = [&](float age) {
      hf::client::ParticleTimes t = c.times;
      t.age = age;
      return hf::client::LiveParticles(c.kind, t, 7);
    };
    float end = c.times.duration + c.times.lifetime;
    auto mid = at(c.times.duration);
    ASSERT_FALSE(mid.empty()) << static_cast<int>(c.kind);
    EXPECT_TRUE(at(end + 0.01f).empty()) << static_cast<int>(c.kind);
    // The same effect looks the same from frame to frame.
    auto again = at(c.times.duration);
    ASSERT_EQ(again.size(), mid.size());
    EXPECT_EQ(again[0].position, mid[0].position);
  }
  // Blood and dirt fall; a looping effect (a buff's flames) keeps showing.
  auto early = hf::client::LiveParticles(ParticleKind::Blood, {0.1f, 0.6f, false, 0.12f}, 3);
  auto late = hf::client::LiveParticles(ParticleKind::Blood, {0.1f, 0.6f, false, 0.5f}, 3);
  ASSERT_FALSE(early.empty());
  ASSERT_FALSE(late.empty());
  EXPECT_GT(late.back().drop, early.back().drop);
  for (float age : {0.3f, 5.0f, 61.7f})
    EXPECT_FALSE(
        hf::client::LiveParticles(ParticleKind::Flames, {1.0f, 0.5f, true, age}, 1).empty())
        << age;
}

}  // namespace
