// A player's stream leaves out the look pitch and the muzzle's pose, and every copy
// rebuilds them from the body's position, the camera's rotation and the muzzle's place
// relative to those. Against what the same write gives when every value travels, packed
// as the stream packs it: the muzzle within 2 cm and half a degree (in fact within a few
// millimetres and a tenth of a degree), the pitch within a twentieth of a degree, every
// other value the same, over the weapons, the postures and looks from straight up to
// straight down.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "WeaponFixture.h"
#include "game/netsync/PlayerAnimationSync.h"
#include "game/netsync/PlayerStreamShape.h"
#include "game/netsync/PlayerSync.h"
#include "game/netsync/V_LookSync.h"
#include "game/weapons/PlayerHealth.h"
#include "net/codec/ValueWire.h"
#include "net/view/NetworkTransformSync.h"
#include "net/view/NetworkView.h"

namespace hf::testing {
namespace {

using engine::Quaternion;
using engine::Value;
using engine::ValueArray;
using engine::Vector3;

// `values` as a full stream write carries them: packed, read back, references resolved.
ValueArray ThroughTheWire(const ValueArray& values) {
  std::vector<std::uint8_t> bytes;
  net::WireWriter w(bytes);
  std::vector<std::size_t> slots;
  for (std::size_t i = 0; i < values.size(); ++i) slots.push_back(i);
  net::WriteStreamValues(w, values, slots);
  net::WireReader r(bytes);
  ValueArray out;
  std::vector<net::StreamRef> refs;
  EXPECT_TRUE(net::ReadStreamValues(r, values.size(), out, refs)) << r.reason();
  EXPECT_TRUE(net::ResolveStreamRefs(out, refs));
  return out;
}

float AngleDegrees(const Vector3& a, const Vector3& b) {
  float c = glm::dot(glm::normalize(a), glm::normalize(b));
  return std::acos(std::min(1.0f, std::max(-1.0f, c))) * 57.29578f;
}

float AngleDegrees(const Quaternion& a, const Quaternion& b) {
  float c = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
  return 2 * std::acos(std::min(1.0f, c)) * 57.29578f;
}

struct Layout {
  std::size_t pitch = 0, muzzlePosition = 0, muzzleRotation = 0;
};

// Where the template's view (body position, health, body sync, pitch, weapons) puts them.
Layout TemplateLayout() {
  Layout l;
  l.pitch = 1 + PlayerHealth::kStreamValues + PlayerSync::kStreamValues;
  l.muzzlePosition = l.pitch + V_LookSync::kStreamValues + PlayerWeaponManager::kStreamMuzzlePosition;
  l.muzzleRotation = l.pitch + V_LookSync::kStreamValues + PlayerWeaponManager::kStreamMuzzleRotation;
  return l;
}

TEST(PlayerStreamShape, TheRebuiltMuzzleAndPitchMatchTheStreamedOnesOverWeaponsPosturesAndLooks) {
  Fight f(1);
  ASSERT_TRUE(f.ok);
  engine::AppScope scope(f.app(0));
  PlayerWeaponManager& weapons = f.Weapons(0);
  auto* view = weapons.GetComponent<net::NetworkView>();
  ASSERT_NE(view, nullptr);
  const net::StreamShape* shape = view->streamShape();
  ASSERT_NE(shape, nullptr);
  FPSController* mover = weapons.GetComponent<FPSController>();
  const Layout at = TemplateLayout();

  struct Posture {
    int state;
    float cameraY;
  };
  const std::vector<std::string> held = {"Knife", "Ak47", "M249", "Xml1014", "Deagle"};
  const std::vector<Posture> postures = {{0, mover->normalHeight},
                                         {1, mover->crouchHeight},
                                         {2, mover->proneHeight},
                                         {1, 0.37f}};  // half way down into a crouch
  struct Look {
    float yaw, pitch;
  };
  const std::vector<Look> looks = {{0, 0}, {135, -60}, {-170, 80}, {33, -89.5f}, {271, 89.9f}};
  int cases = 0;
  float worstMetres = 0, worstDegrees = 0, worstPitch = 0;
  for (const std::string& weapon : held) {
    f.Hold(0, weapon);
    LocalWeapon* w = f.Held(0);
    ASSERT_NE(w, nullptr) << weapon;
    for (const Posture& posture : postures) {
      for (const Look& look : looks) {
        SCOPED_TRACE(weapon + " state " + std::to_string(posture.state) + " yaw " +
                     std::to_string(look.yaw) + " pitch " + std::to_string(look.pitch));
        f.Place(0, Vector3(12.3f + look.yaw / 100, 1.08f, -7.9f), look.yaw);
        mover->state = posture.state;
        mover->cameraGO->SetLocalPosition(Vector3(0, posture.cameraY, 0));
        mover->cameraGO->SetLocalRotation(engine::math::Euler(look.pitch, 0, 0));
        // The widest spray the weapon has, so the muzzle turns as far from the camera as it can.
        w->ammo_in_clip = 30;
        w->spread = w->maxSpread;
        f.Shoot(0);

        ValueArray written;
        net::SerializeStream s(written);
        view->Serialize(s, net::MessageInfo{});
        ASSERT_GT(written.size(), at.muzzleRotation);
        const ValueArray streamed = ThroughTheWire(written);

        ValueArray wire = written;
        shape->ToWire(wire);
        EXPECT_EQ(wire.size(), written.size() + 1);  // the pitch out, the muzzle's turn in three
        ValueArray rebuilt = ThroughTheWire(wire);
        ASSERT_TRUE(shape->FromWire(rebuilt));
        ASSERT_EQ(rebuilt.size(), streamed.size());

        const Vector3 muzzle = *streamed[at.muzzlePosition].get<Vector3>();
        const Vector3* muzzleBack = rebuilt[at.muzzlePosition].get<Vector3>();
        ASSERT_NE(muzzleBack, nullptr);
        EXPECT_LT(glm::distance(muzzle, *muzzleBack), 0.002f);
        worstMetres = std::max(worstMetres, glm::distance(muzzle, *muzzleBack));
        const Quaternion turn = *streamed[at.muzzleRotation].get<Quaternion>();
        const Quaternion* turnBack = rebuilt[at.muzzleRotation].get<Quaternion>();
        ASSERT_NE(turnBack, nullptr);
        EXPECT_LT(AngleDegrees(turn * engine::vec3::Forward, *turnBack * engine::vec3::Forward), 0.1f);
        EXPECT_LT(AngleDegrees(turn, *turnBack), 0.1f);
        worstDegrees = std::max(worstDegrees, AngleDegrees(turn * engine::vec3::Forward,
                                                           *turnBack * engine::vec3::Forward));
        const float* pitchBack = rebuilt[at.pitch].get<float>();
        ASSERT_NE(pitchBack, nullptr);
        EXPECT_NEAR(*pitchBack, *streamed[at.pitch].get<float>(), 0.05f);
        worstPitch = std::max(worstPitch, std::fabs(*pitchBack - *streamed[at.pitch].get<float>()));
        for (std::size_t i = 0; i < streamed.size(); ++i) {
          if (i == at.pitch || i == at.muzzlePosition || i == at.muzzleRotation) continue;
          EXPECT_EQ(rebuilt[i], streamed[i]) << "value " << i;
        }
        ++cases;
      }
    }
  }
  EXPECT_EQ(cases, 100);
  // The measured worst, for the record (--gtest_output shows them).
  RecordProperty("muzzle_worst_mm", std::to_string(worstMetres * 1000));
  RecordProperty("tracer_worst_degrees", std::to_string(worstDegrees));
  RecordProperty("pitch_worst_degrees", std::to_string(worstPitch));
}

// The shape counts on each component writing as many values as it says it does.
TEST(PlayerStreamShape, EachStreamingComponentWritesTheValuesItDeclares) {
  Fight f(1);
  ASSERT_TRUE(f.ok);
  engine::AppScope scope(f.app(0));
  engine::GameObject& self = f.Weapons(0).gameObject();
  auto count = [](net::StreamObserver* o) {
    ValueArray values;
    net::SerializeStream s(values);
    o->OnSerializeNetworkView(s, net::MessageInfo{});
    return values.size();
  };
  EXPECT_EQ(count(self.GetComponent<PlayerSync>()), PlayerSync::kStreamValues);
  EXPECT_EQ(count(self.GetComponent<V_LookSync>()), V_LookSync::kStreamValues);
  EXPECT_EQ(count(self.GetComponent<PlayerHealth>()), PlayerHealth::kStreamValues);
  EXPECT_EQ(count(self.GetComponent<PlayerWeaponManager>()), PlayerWeaponManager::kStreamValues);
  PlayerAnimationSync& light = *self.AddComponent<PlayerAnimationSync>();
  EXPECT_EQ(count(&light), PlayerAnimationSync::kStreamValues);
}

// What cannot be a player's write is refused whole, before any component reads it.
TEST(PlayerStreamShape, AWriteOfTheWrongShapeIsNotRebuilt) {
  Fight f(1);
  ASSERT_TRUE(f.ok);
  engine::AppScope scope(f.app(0));
  auto* view = f.Weapons(0).GetComponent<net::NetworkView>();
  const net::StreamShape* shape = view->streamShape();
  ASSERT_NE(shape, nullptr);
  ValueArray written;
  net::SerializeStream s(written);
  view->Serialize(s, net::MessageInfo{});
  ValueArray wire = written;
  shape->ToWire(wire);
  const Layout at = TemplateLayout();
  // On the wire the pitch is gone, so the muzzle's turn stands one slot earlier.
  const std::size_t turn = at.muzzleRotation - 1;
  struct Case {
    const char* what;
    std::function<void(ValueArray&)> spoil;
  };
  const std::vector<Case> cases = {
      {"a value short", [](ValueArray& v) { v.pop_back(); }},
      {"a value over", [](ValueArray& v) { v.emplace_back(true); }},
      {"a turn beyond half a circle", [&](ValueArray& v) { v[turn] = Value(std::int32_t{1801}); }},
      {"a turn that is no whole number", [&](ValueArray& v) { v[turn + 1] = Value(1.5f); }},
      {"an offset that is no vector", [&](ValueArray& v) { v[turn - 1] = Value(std::int32_t{0}); }},
      {"a camera that is no rotation",
       [](ValueArray& v) { v[1 + PlayerHealth::kStreamValues + 4] = Value(Vector3(0.0f)); }},
      {"a body position that is no vector", [](ValueArray& v) { v[0] = Value(1.0f); }},
  };
  ValueArray intact = wire;
  ASSERT_TRUE(shape->FromWire(intact));
  for (const Case& c : cases) {
    ValueArray spoiled = wire;
    c.spoil(spoiled);
    EXPECT_FALSE(shape->FromWire(spoiled)) << c.what;
  }
}

}  // namespace
}  // namespace hf::testing
