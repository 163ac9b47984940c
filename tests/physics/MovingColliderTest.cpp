#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PhysicsScene.h"
#include "engine/math/MathUtil.h"
#include "physics/Layers.h"

namespace hf::physics {
namespace {

using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using testing::PhysicsScene;

constexpr int kCrateLayer = 6;
constexpr LayerMask WithoutCrates(LayerMask m) {
  return LayerMask(m.value & ~LayerMask::Layer(kCrateLayer).value);
}
// Everything, and what shots see: the hit boxes but not the body box around them.
const LayerMask kProbeMasks[] = {WithoutCrates(kAllLayers), WithoutCrates(kDefaultRaycastLayers)};

// A copy of another player as the network moves it: a body box on the root that rays
// pass, a torso box and, one object further down, a head sphere.
struct Copy {
  struct Pose {
    Vector3 position;
    float yaw;
    bool crouch;
  };
  // Built where it first stands, so that nothing of it has moved yet.
  Copy(PhysicsScene& s, const Pose& at) {
    root = s.app.CreateGameObject("Copy");
    root->SetLayer(layers::kIgnoreRaycast);
    Place(at);
    body = root->AddComponent<BoxCollider>();
    Place(at);
    GameObject* torso = s.app.CreateGameObject("Torso", &root->transform());
    torso->SetLayer(layers::kHumanHitBox);
    torso->transform().SetLocalPosition({0, -0.3f, 0});
    torso->AddComponent<BoxCollider>()->SetSize({0.5f, 0.7f, 0.3f});
    GameObject* neck = s.app.CreateGameObject("Neck", &root->transform());
    neck->transform().SetLocalPosition({0, 0.55f, 0.05f});
    GameObject* head = s.app.CreateGameObject("Head", &neck->transform());
    head->SetLayer(layers::kHumanHitBox);
    head->transform().SetLocalPosition({0, 0.1f, 0});
    head->AddComponent<SphereCollider>()->SetRadius(0.15f);
  }
  void Place(const Pose& p) {
    root->transform().SetPositionAndRotation(p.position, engine::math::Euler({0, p.yaw, 0}));
    if (!body) return;
    body->SetSize({0.8f, p.crouch ? 1.3f : 2.0f, 0.8f});
    body->SetCenter({0, p.crouch ? -0.3f : 0.0f, 0});
  }
  GameObject* root = nullptr;
  BoxCollider* body = nullptr;
};

// The map around the copy: a floor, a wall, and a crate the copy keeps brushing, so that
// the copy's moves meet a dynamic body.
void Surroundings(PhysicsScene& s, bool withCrate) {
  s.Floor(0);
  s.Box("Wall", {0, 1.5f, 4}, {8, 3, 0.5f});
  if (withCrate) {
    GameObject* crate = s.Box("Crate", {1.2f, 0.4f, 0.5f}, {0.8f, 0.8f, 0.8f}, kCrateLayer);
    crate->AddComponent<Rigidbody>();
  }
}

// Every query result near the copy, as text, with distances and points rounded to
// 0.1 mm (the casts are clipped to the world's bounds, so their last bits may differ).
std::vector<std::string> Probe(PhysicsScene& s, const Vector3& at) {
  std::vector<std::string> out;
  auto num = [](float v) { return std::to_string(static_cast<long>(std::lround(v * 1e4f))); };
  auto vec = [&](const Vector3& v) { return num(v.x) + "," + num(v.y) + "," + num(v.z); };
  auto hitText = [&](const RaycastHit& h) {
    return h.gameObject()->name() + "@" + num(h.distance) + " p" + vec(h.point) + " n" +
           vec(h.normal);
  };
  for (float angle = 0; angle < 360; angle += 30) {
    Vector3 out3 = engine::math::Euler({0, angle, 0}) * Vector3(0, 0, 3);
    for (float height : {0.3f, 0.9f, 1.45f, 1.7f, 1.97f}) {
      Vector3 target = at + Vector3(0.07f, height - 1, -0.04f);
      Vector3 origin = target + out3;
      Vector3 dir = glm::normalize(target - origin);
      for (LayerMask mask : kProbeMasks) {
        RaycastHit hit;
        out.push_back(s.world().Raycast(origin, dir, hit, 6, mask) ? hitText(hit) : "-");
        std::string all;
        for (const RaycastHit& h : s.world().RaycastAll(origin, dir, 6, mask)) {
          all += hitText(h) + ";";
        }
        out.push_back(all);
        out.push_back(s.world().SphereCast(origin, 0.1f, dir, hit, 6, mask) ? hitText(hit) : "-");
      }
    }
  }
  for (float height : {-0.6f, 0.1f, 0.7f}) {
    std::vector<std::string> names;
    for (Collider* c :
         s.world().OverlapSphere(at + Vector3(0.1f, height, 0), 0.35f, kProbeMasks[0])) {
      names.push_back(c->gameObject().name());
    }
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& n : names) joined += n + ";";
    out.push_back(joined);
  }
  return out;
}

TEST(MovingCollider, AMovingCopyAnswersQueriesAsOneFreshlyPlacedThere) {
  const Copy::Pose moves[] = {
      {{0, 1, 0}, 0, false},
      {{0.05f, 1, 0.02f}, 3, false},      // a small step
      {{0.05f, 1, 0.02f}, 90, false},     // a turn on the spot
      {{0.4f, 1, 0.3f}, 100, true},       // crouching into the crate
      {{0.4f, 1, 0.3f}, 100, true},       // not moved at all
      {{-3, 1, 2.9f}, 225, false},        // a jump across, by the wall
      {{-2.9f, 1.6f, 2.8f}, 180, false},  // in the air
      {{0, 1, 0}, 0, false},              // back where it started
  };
  PhysicsScene moving;
  Surroundings(moving, true);
  Copy copy(moving, moves[0]);
  for (const Copy::Pose& pose : moves) {
    SCOPED_TRACE(::testing::Message()
                 << "at " << pose.position.x << ", " << pose.position.z << " yaw " << pose.yaw);
    copy.Place(pose);
    moving.Steps(1);
    PhysicsScene fresh;
    Surroundings(fresh, false);
    Copy(fresh, pose);
    EXPECT_EQ(Probe(moving, pose.position), Probe(fresh, pose.position));
  }
}

// However a collider's world placement changes, the next query sees it there.
TEST(MovingCollider, QueriesSeeEveryWayAColliderCanMove) {
  using Change = std::function<void(Transform & grand, Transform & parent, GameObject & target)>;
  struct Case {
    const char* what;
    Change change;
    Vector3 nowAt;  // a ray down through here now meets the target
    Vector3 notAt;  // and one through here no longer does
  };
  auto box = [](GameObject& t) { return t.GetComponent<BoxCollider>(); };
  const Case cases[] = {
      {"moved by its grandparent",
       [](Transform& g, Transform&, GameObject&) {
         g.SetPosition({5, 0, 0});
       },
       {6, 0, 0},
       {1, 0, 0}},
      {"turned by its parent",
       [](Transform&, Transform& p, GameObject&) {
         p.SetEulerAngles({0, 180, 0});
       },
       {-1, 0, 0},
       {1, 0, 0}},
      {"scaled by its parent",
       [](Transform&, Transform& p, GameObject&) { p.SetLocalScale(Vector3(3)); },
       {3.6f, 0, 0},
       {1, 0, 0}},
      {"re-enabled where it moved while disabled",
       [&](Transform&, Transform&, GameObject& t) {
         box(t)->SetEnabled(false);
         t.transform().SetPosition({-4, 0, 0});
         box(t)->SetEnabled(true);
       },
       {-4, 0, 0},
       {1, 0, 0}},
      {"reactivated after its parent moved while inactive",
       [](Transform&, Transform& p, GameObject&) {
         p.gameObject().SetActive(false);
         p.SetPosition({-6, 0, 0});
         p.gameObject().SetActive(true);
       },
       {-5, 0, 0},
       {1, 0, 0}},
      {"re-parented keeping its local placement",
       [](Transform& g, Transform&, GameObject& t) {
         g.SetPosition({10, 0, 0});
         t.transform().SetParent(&g, false);
       },
       {11, 0, 0},
       {1, 0, 0}},
      {"read by others around its grandparent's move",
       [](Transform& g, Transform&, GameObject& t) {
         (void)t.transform().position();
         g.SetPosition({0, 0, 7});
         (void)t.transform().rotation();
       },
       {1, 0, 7},
       {1, 0, 0}},
      {"resized",
       [&](Transform&, Transform&, GameObject& t) {
         box(t)->SetSize({4, 1, 1});
       },
       {2.8f, 0, 0},
       {3.5f, 0, 0}},
      {"moved and moved back",
       [](Transform&, Transform& p, GameObject&) {
         p.SetPosition({3, 0, 0});
         p.SetPosition({0, 0, 0});
       },
       {1, 0, 0},
       {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhysicsScene s;
    GameObject* grand = s.app.CreateGameObject("Grand");
    GameObject* parent = s.app.CreateGameObject("Parent", &grand->transform());
    GameObject* target = s.Box("Target", {1, 0.5f, 0}, {1, 1, 1}, 0, &parent->transform());
    RaycastHit hit;
    ASSERT_TRUE(s.world().Raycast({1, 10, 0}, {0, -1, 0}, hit));  // taken in where it starts
    s.Steps(1);
    c.change(grand->transform(), parent->transform(), *target);
    ASSERT_TRUE(s.world().Raycast(c.nowAt + Vector3(0, 10, 0), {0, -1, 0}, hit));
    EXPECT_EQ(hit.gameObject(), target);
    bool stale = s.world().Raycast(c.notAt + Vector3(0, 10, 0), {0, -1, 0}, hit);
    EXPECT_FALSE(stale && hit.gameObject() == target);
  }
}

}  // namespace
}  // namespace hf::physics
