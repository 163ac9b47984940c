/*
 * Runs a Bullet contact test for each trigger that is in the world and collects the touching
 * colliders as a map of pairs. Comparing that map with the one kept from the previous call gives
 * the events: pairs found only in the old map are exits, pairs found only in the new one are
 * entries. The new map then becomes the stored state, so a pair that keeps touching is reported
 * once.
 */
#include "physics/detail/TriggerTracker.h"

#include <algorithm>

#include "physics/Collider.h"
#include "physics/detail/Filters.h"
#include "physics/detail/WorldImpl.h"

namespace hf::physics::detail {

namespace {

std::uint64_t Packed(const engine::ObjectId& id) {
  // Index 3 with generation 2 packs to 0x0000000300000002, so a reused index still gets a new key.
  return (static_cast<std::uint64_t>(id.index) << 32) | id.generation;
}

// Every collider whose volume meets the trigger's (touching counts).
class TouchingCallback final : public btCollisionWorld::ContactResultCallback {
 public:
  TouchingCallback(const ColliderProxy& trigger, std::vector<ColliderProxy*>& out)
      : trigger_(trigger), out_(out) {}

  bool needsCollision(btBroadphaseProxy* bp) const override {
    ColliderProxy* p = ColliderOf(bp);
    return p && CountsForTrigger(trigger_, *p);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper* b, int, int) override {
    // A positive distance is a gap; zero is touching.
    if (cp.getDistance() > 0) return 0;
    const btCollisionObject* other =
        a->getCollisionObject() == &trigger_.bt ? b->getCollisionObject() : a->getCollisionObject();
    ColliderProxy* p = ColliderOf(other);
    // One collider can yield several contact points but is listed once.
    if (p && std::find(out_.begin(), out_.end(), p) == out_.end()) out_.push_back(p);
    return 0;
  }

 private:
  const ColliderProxy& trigger_;
  std::vector<ColliderProxy*>& out_;
};

}  // namespace

std::vector<TriggerTracker::Event> TriggerTracker::Update(WorldImpl& world) {
  std::map<Key, Pair> now;
  std::vector<ColliderProxy*> touching;
  for (const auto& owned : world.colliders()) {
    ColliderProxy& trigger = *owned;
    if (!trigger.isTrigger || !trigger.inBullet) continue;
    touching.clear();
    TouchingCallback cb(trigger, touching);
    world.bullet().contactTest(&trigger.bt, cb);
    for (ColliderProxy* other : touching) {
      std::uint64_t a = Packed(trigger.collider->id());
      std::uint64_t b = Packed(other->collider->id());
      // Smaller id first, so that both sides build the same key.
      Key key = a < b ? Key(a, b) : Key(b, a);
      // Two triggers meet twice, once from each side; the first sighting names the pair.
      now.try_emplace(key, Pair{trigger.collider, other->collider});
    }
  }

  std::vector<Event> events;
  for (auto& [key, pair] : touching_) {
    if (!now.count(key)) events.push_back({false, pair.a, pair.b});
  }
  for (auto& [key, pair] : now) {
    if (!touching_.count(key)) events.push_back({true, pair.a, pair.b});
  }
  touching_ = std::move(now);
  return events;
}

}  // namespace hf::physics::detail
