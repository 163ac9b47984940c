/*
 * Checks that a watcher on a transform is told of every change to its world placement, including
 * changes that come from a parent. One test runs thousands of random operations on a small tree
 * and keeps a copy that is refreshed only where a watcher was told. If a notice were missing, the
 * copy would differ from the real placement. The other test adds and removes several watchers on
 * one child.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/TransformWatcher.h"
#include "support/QuietApp.h"

namespace hf::engine {
namespace {

// The flag is raised by the engine and lowered by the test, so one true can stand for several
// moves.
struct Flag final : TransformWatcher {
  void TransformMoved() override { told = true; }
  bool told = false;
};

struct Placement {
  Vector3 position;
  Quaternion rotation;
  Vector3 scale;
  static Placement Of(const Transform& t) { return {t.position(), t.rotation(), t.lossyScale()}; }
  // Compared exactly, with no tolerance, so that even a tiny change without a notice fails.
  bool operator==(const Placement& o) const {
    return position == o.position && rotation == o.rotation && scale == o.scale;
  }
};

// A mirror of every transform that only looks at those it was told about must never
// miss a change, whatever mix of moves, re-parenting and reads by others comes first.
TEST(TransformWatcher, AMirrorUpdatedOnlyWhenToldNeverFallsBehind) {
  App app(testing_support::QuietConfig());
  std::vector<Transform*> nodes;
  for (int i = 0; i < 8; ++i) {
    // Builds a binary tree: nodes 1 and 2 hang under 0, 3 and 4 under 1, 5 and 6 under 2, and 7
    // under 3.
    Transform* parent = i == 0 ? nullptr : nodes[static_cast<std::size_t>((i - 1) / 2)];
    nodes.push_back(&app.CreateGameObject("n" + std::to_string(i), parent)->transform());
  }
  // Given its full size at once, because the elements are registered as watchers and must not move
  // in memory afterwards.
  std::vector<Flag> flags(nodes.size());
  std::vector<Placement> mirror;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    nodes[i]->AddWatcher(flags[i]);
    mirror.push_back(Placement::Of(*nodes[i]));
  }

  // The fixed seed repeats the same sequence of operations, so a failing step can be reproduced.
  std::mt19937 rng(11);
  auto pick = [&] { return nodes[std::uniform_int_distribution<std::size_t>(0, 7)(rng)]; };
  auto value = [&] { return std::uniform_real_distribution<float>(-2, 2)(rng); };
  for (int step = 0; step < 3000; ++step) {
    Transform* t = pick();
    // The values 6 and 7 both fall to the default, so about a quarter of the steps compare and the
    // rest change or read.
    switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
      case 0:
        t->SetLocalPosition({value(), value(), value()});
        break;
      case 1:
        t->SetLocalEulerAngles({value() * 40, value() * 40, 0});
        break;
      case 2:
        // Gives scales from 1 to 2, which keeps them away from zero.
        t->SetLocalScale(Vector3(1.5f + value() / 4));
        break;
      case 3:
        // The chosen parent may be the node itself or one below it, so SetParent gets such
        // requests too.
        t->SetParent(rng() % 3 == 0 ? nullptr : pick(), rng() % 2 == 0);
        break;
      case 4:
        t->SetLocalPosition(t->localPosition());
        break;  // the same value again
      case 5:
        (void)t->position();
        break;  // read by someone else
      default: {
        // The mirror catches up with what it was told about, then must match everything.
        for (std::size_t i = 0; i < nodes.size(); ++i) {
          if (!flags[i].told) continue;
          flags[i].told = false;
          mirror[i] = Placement::Of(*nodes[i]);
        }
        for (std::size_t i = 0; i < nodes.size(); ++i) {
          ASSERT_TRUE(mirror[i] == Placement::Of(*nodes[i])) << "node " << i << " at step " << step;
        }
      }
    }
  }
  // The flags are destroyed before the app, which was declared first, so they are taken off while
  // both still exist.
  for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i]->RemoveWatcher(flags[i]);
}

TEST(TransformWatcher, EachOfSeveralWatchersIsToldUntilRemoved) {
  App app(testing_support::QuietConfig());
  Transform& parent = app.CreateGameObject("parent")->transform();
  Transform& child = app.CreateGameObject("child", &parent)->transform();
  Flag a, b, c;
  child.AddWatcher(a);
  child.AddWatcher(b);
  child.AddWatcher(c);
  child.RemoveWatcher(b);  // from the middle of the list
  // Moving the parent moves the child in the world, so the child's watchers are told although its
  // local position is unchanged.
  parent.SetLocalPosition({1, 0, 0});
  EXPECT_TRUE(a.told);
  EXPECT_FALSE(b.told);
  EXPECT_TRUE(c.told);

  // Lowered again so that only the second move could raise them.
  a.told = c.told = false;
  (void)child.position();
  child.RemoveWatcher(a);
  child.RemoveWatcher(c);
  parent.SetLocalPosition({2, 0, 0});
  EXPECT_FALSE(a.told || c.told);
}

}  // namespace
}  // namespace hf::engine
