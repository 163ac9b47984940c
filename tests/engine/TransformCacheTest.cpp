/*
 * Checks the engine's world placement of nodes against one recomputed from local values. The test
 * runs a table of scripted steps, building a new App and the same six-node tree for each case.
 * Steps move, turn, scale, re-parent or destroy nodes, and ExpectFresh compares a node at each
 * Read and every surviving node at the end. What is read between two changes is part of the
 * scenario, so reordering steps or adding a Read changes what a case tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/math/MathUtil.h"
#include "support/QuietApp.h"

namespace hf::engine {
namespace {

// The world placement worked out now from the local values up the parent chain, without
// any cache.
struct Fresh {
  // FreshOf fills all three members on both of its return paths, so these defaults do not reach a
  // comparison.
  Vector3 position{0};
  Quaternion rotation{1, 0, 0, 0};
  Vector3 scale{1};
};

// Recurses to the topmost ancestor, whose local values are its world values, then folds one level
// in at each return.
Fresh FreshOf(const Transform& t) {
  if (!t.parent()) return {t.localPosition(), t.localRotation(), t.localScale()};
  Fresh p = FreshOf(*t.parent());
  // The order matters: the local offset is scaled by the parent, then turned, then added. With a
  // parent at (1,0,0), unturned, of scale 2, a child at (0,2,0) lands at (1,4,0). Scales multiply
  // axis by axis, whatever the rotations between them.
  return {p.position + p.rotation * (p.scale * t.localPosition()), p.rotation * t.localRotation(),
          p.scale * t.localScale()};
}

// Compares with small tolerances, because the engine may reach the same placement by another order
// of float operations. The label names the node and step in a failure.
void ExpectFresh(const Transform& t, const std::string& what) {
  Fresh f = FreshOf(t);
  Vector3 p = t.position();
  Quaternion r = t.rotation();
  Vector3 s = t.lossyScale();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(p[i], f.position[i], 1e-4f) << what << ": position " << i;
    EXPECT_NEAR(s[i], f.scale[i], 1e-4f) << what << ": scale " << i;
  }
  // q and -q are the same turn.
  EXPECT_NEAR(std::abs(glm::dot(r, f.rotation)), 1.0f, 1e-5f) << what << ": rotation";
}

// Reparent and ReparentLocal differ just in the flag passed to SetParent: true for the first,
// false for the second, which keeps the local values.
enum class Op { Read, Move, Turn, Scale, PlaceInWorld, TurnInWorld, Reparent, ReparentLocal,
                Destroy };

struct Step {
  // The default for the third argument lets the table write two-part steps for all operations but
  // the re-parentings.
  Step(Op o, std::string n, std::string newParent = "")
      : op(o), node(std::move(n)), other(std::move(newParent)) {}
  Op op;
  std::string node;
  std::string other;  // the new parent of a re-parenting ("" for none)
};

struct Case {
  const char* name;
  std::vector<Step> steps;
};

// Every case starts from the same tree:
//   root ─ a ─ a1
//        │   └ a2
//        └ b ─ b1
// and reads (Read, and all nodes at the end) must always match a fresh computation,
// whatever was read, moved or re-parented before.
const std::vector<Case> kCases = {
    {"a read child, then its parent moved",
     {{Op::Read, "a1"}, {Op::Move, "a"}, {Op::Read, "a1"}}},
    {"one sibling read, the parent moved, the other sibling read",
     {{Op::Read, "a1"}, {Op::Move, "a"}, {Op::Read, "a2"}, {Op::Move, "root"}, {Op::Read, "a1"}}},
    {"the grandparent turned twice with reads between",
     {{Op::Read, "a1"}, {Op::Turn, "root"}, {Op::Read, "a"}, {Op::Turn, "root"}, {Op::Read, "a1"}}},
    {"a read child moves itself, then its parent moves",
     {{Op::Read, "a1"}, {Op::Read, "a2"}, {Op::Read, "b1"}, {Op::Move, "a1"}, {Op::Move, "a"},
      {Op::Read, "a2"}, {Op::Read, "a1"}, {Op::Scale, "a2"}, {Op::Turn, "a"}, {Op::Read, "a2"}}},
    {"a read child moved again before its parent is read",
     {{Op::Read, "a2"}, {Op::Move, "a2"}, {Op::Move, "a2"}, {Op::Turn, "a"}, {Op::Read, "a2"}}},
    {"placed in the world under a scaled, turned parent",
     {{Op::Scale, "a"}, {Op::Turn, "root"}, {Op::PlaceInWorld, "a1"}, {Op::TurnInWorld, "a1"},
      {Op::Read, "a1"}, {Op::Move, "a"}, {Op::Read, "a1"}}},
    {"a read child re-parented, then the old and the new parent moved",
     {{Op::Read, "a1"}, {Op::Read, "a2"}, {Op::Read, "b1"}, {Op::Reparent, "a1", "b"},
      {Op::Move, "a"}, {Op::Read, "a2"}, {Op::Move, "b"}, {Op::Read, "a1"}, {Op::Read, "b1"}}},
    {"a read child re-parented and read under the new parent, then the old parent moved",
     {{Op::Read, "a2"}, {Op::Read, "a1"}, {Op::Read, "b1"}, {Op::Reparent, "a1", "b"},
      {Op::Read, "a1"}, {Op::Move, "a"}, {Op::Read, "a2"}, {Op::Move, "b"}, {Op::Read, "b1"}}},
    {"re-parented keeping its local placement, then the new parent moved",
     {{Op::Read, "a1"}, {Op::ReparentLocal, "a", "b1"}, {Op::Read, "a1"}, {Op::Turn, "b"},
      {Op::Read, "a2"}, {Op::Move, "root"}, {Op::Read, "a1"}}},
    {"to the top and back under a sibling",
     {{Op::Read, "a2"}, {Op::Reparent, "a2", ""}, {Op::Move, "a"}, {Op::Read, "a2"},
      {Op::Reparent, "a2", "a1"}, {Op::Scale, "a"}, {Op::Read, "a2"}, {Op::Move, "a2"}}},
    {"a read child destroyed, then its parent moved",
     {{Op::Read, "a1"}, {Op::Read, "a2"}, {Op::Destroy, "a1"}, {Op::Move, "a"}, {Op::Read, "a2"}}},
    {"a read parent destroyed with its children, then the top moved",
     {{Op::Read, "a1"}, {Op::Read, "b1"}, {Op::Destroy, "a"}, {Op::Move, "root"},
      {Op::Read, "b1"}, {Op::Turn, "root"}}},
};

TEST(TransformCache, WorldPlacementsAlwaysMatchAFreshComputation) {
  for (const Case& c : kCases) {
    // ExpectFresh reports its own lines, so the trace is what tells which case failed.
    SCOPED_TRACE(c.name);
    App app(testing_support::QuietConfig());
    std::map<std::string, GameObject*> nodes;
    // The parent must have been made already: nodes.at throws on an unknown name, so the calls
    // below go from the top down.
    auto make = [&](const std::string& name, const std::string& parent, Vector3 at) {
      GameObject* o = app.CreateGameObject(name, parent.empty() ? nullptr
                                                                : &nodes.at(parent)->transform());
      o->transform().SetLocalPosition(at);
      nodes[name] = o;
    };
    make("root", "", {1, 0, 0});
    make("a", "root", {0, 2, 0});
    make("a1", "a", {0, 0, 3});
    make("a2", "a", {-1, 0, 0});
    make("b", "root", {0, 0, -2});
    make("b1", "b", {1, 1, 0});

    // Counts steps from 1 and feeds into the amounts below, so that repeating an operation still
    // changes something. Turn sets its angles rather than adding to them: at steps 2 and 4 it
    // gives (20,50,-10) and (40,100,-20).
    int n = 0;
    for (const Step& s : c.steps) {
      ++n;
      Transform& t = nodes.at(s.node)->transform();
      float v = static_cast<float>(n);
      switch (s.op) {
        case Op::Read:
          ExpectFresh(t, s.node + " at step " + std::to_string(n));
          break;
        case Op::Move:
          t.SetLocalPosition(t.localPosition() + Vector3(0.5f * v, -0.25f, 0.125f * v));
          break;
        case Op::Turn:
          t.SetLocalEulerAngles({10 * v, 25 * v, -5 * v});
          break;
        case Op::Scale:
          // Uneven on purpose of the check: with equal axes, scaling and turning in the wrong
          // order would give the same position.
          t.SetLocalScale({1 + 0.5f * v, 2, 0.5f});
          break;
        case Op::PlaceInWorld:
          t.SetPosition({3, -v, 2});
          break;
        case Op::TurnInWorld:
          t.SetRotation(math::Euler({0, 15 * v, 30}));
          break;
        case Op::Reparent:
        case Op::ReparentLocal:
          // A refused re-parenting ends the whole test, later cases included, as the rest of the
          // steps would run on the wrong tree.
          ASSERT_TRUE(t.SetParent(s.other.empty() ? nullptr : &nodes.at(s.other)->transform(),
                                  s.op == Op::Reparent));
          break;
        case Op::Destroy: {
          // Drops the node and everything below it from the map. It is a std::function because a
          // lambda cannot name itself to recurse.
          std::function<void(Transform&)> forget = [&](Transform& x) {
            nodes.erase(x.gameObject().name());
            for (Transform* child : x.children()) forget(*child);
          };
          GameObject* o = nodes.at(s.node);
          // Must run before the destruction, while names and children can still be read, and after
          // o is fetched, since it erases that entry. Destroying "a" leaves root, b and b1 for the
          // final check.
          forget(t);
          app.DestroyImmediate(o);
          break;
        }
      }
    }
    // Also covers nodes that no step read, such as a2 in the first case.
    for (const auto& [name, o] : nodes) ExpectFresh(o->transform(), name + " at the end");
  }
}

}  // namespace
}  // namespace hf::engine
