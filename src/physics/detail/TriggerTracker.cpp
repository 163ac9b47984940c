#include "physics/detail/TriggerTracker.h"

#include <algorithm>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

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

// What Bullet's broadphase query for the trigger's bounds would offer it of the
// candidates: those whose bounds in the broadphase tree meet them.
bool MeetsInBroadphase(const btDbvtVolume& bounds, const ColliderProxy& candidate) {
  const auto* handle = static_cast<const btDbvtProxy*>(candidate.bt.getBroadphaseHandle());
  return handle && handle->leaf && Intersect(handle->leaf->volume, bounds);
}

}  // namespace

std::vector<TriggerTracker::Event> TriggerTracker::Update(WorldImpl& world) {
  std::map<Key, Pair> now;
  std::vector<ColliderProxy*> touching;
  // A trigger without a body counts only controllers and colliders of bodies, a handful
  // among a map's many colliders: it is tested against those alone, as Bullet's contact
  // test would test each of them (the same pair test, in the same order of the pair),
  // instead of walking the broadphase for everything its bounds meet.
  triggers_.clear();
  movers_.clear();
  for (const auto& owned : world.colliders()) {
    ColliderProxy& p = *owned;
    if (!p.inBullet) continue;
    if (p.isTrigger) triggers_.push_back(&p);
    if (p.isController || p.body) movers_.push_back(&p);
  }
  for (ColliderProxy* t : triggers_) {
    ColliderProxy& trigger = *t;
    touching.clear();
    TouchingCallback cb(trigger, touching);
    if (trigger.body) {
      world.bullet().contactTest(&trigger.bt, cb);
    } else {
      btVector3 lo, hi;
      trigger.bt.getCollisionShape()->getAabb(trigger.bt.getWorldTransform(), lo, hi);
      const btDbvtVolume bounds = btDbvtVolume::FromMM(lo, hi);
      for (ColliderProxy* other : movers_) {
        if (CountsForTrigger(trigger, *other) && MeetsInBroadphase(bounds, *other)) {
          world.bullet().contactPairTest(&trigger.bt, &other->bt, cb);
        }
      }
    }
    for (ColliderProxy* other : touching) {
      std::uint64_t a = Packed(trigger.collider->id());
      std::uint64_t b = Packed(other->collider->id());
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
