// The queries of WorldImpl: rays, sphere casts, sphere overlaps and the sweeps of the
// character controller, each filtered in its own Bullet callback.
#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/Collider.h"
#include "physics/detail/BulletMath.h"
#include "physics/detail/Filters.h"
#include "physics/detail/WorldImpl.h"

namespace hf::physics::detail {

namespace {

// Touching counts as overlapping, within rounding.
float BoundaryTolerance(float radius) {
  // The slack is 1e-5 up to a radius of 1 and grows in proportion above that, as float rounding
  // does: 0.5 gives 0.00001 and 200 gives 0.002.
  return 1e-5f * std::max(1.0f, radius);
}

// Bullet leaves out a hit at the very end of a cast; casts reach a little further and
// hits beyond the asked distance, by more than rounding, are dropped.
float Reach(float length) {
  // For a length of 10 the cast runs to 10.0001, so a surface at exactly 10 lies inside the cast
  // and not on its end.
  return length + BoundaryTolerance(length);
}
bool WithinReach(float distance, float maxDistance) {
  // The same slack as in Reach(), but taken from the asked distance: with a maximum of 10, a hit
  // at 10.00005 is kept and one at 10.01 is dropped.
  return distance <= maxDistance + BoundaryTolerance(maxDistance);
}

btVector3 WorldNormal(const btCollisionObject* o, const btVector3& n, bool inWorldSpace) {
  // A normal is a direction, so only the object's rotation is applied, not its position: on an
  // object turned 90 degrees about z, a local (1, 0, 0) becomes (0, 1, 0).
  return inWorldSpace ? n : o->getWorldTransform().getBasis() * n;
}

class RayCallback final : public btCollisionWorld::RayResultCallback {
 public:
  // One hit as Bullet reports it. The fraction runs from 0 to 1 along the extended cast, so it
  // becomes a distance only when multiplied by that cast's length.
  struct Raw {
    ColliderProxy* proxy;
    float fraction;
    btVector3 normal;
  };
  // With a null `all` only the closest hit is kept, in `best`; otherwise each hit is appended to
  // the vector, which must outlive the callback, and `best` stays empty.
  RayCallback(LayerFilter filter, const btVector3& from, const btVector3& to, std::vector<Raw>* all)
      : filter_(filter), from_(from), delta_(to - from), all_(all) {}

  bool needsCollision(btBroadphaseProxy* bp) const override {
    ColliderProxy* p = ColliderOf(bp);
    // When all hits are collected, m_closestHitFraction stays 1, so this bound only drops
    // colliders whose bounds start past the end of the ray.
    return p && filter_.Accepts(*p) && EntryFraction(*bp) <= m_closestHitFraction;
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    ColliderProxy* p = ColliderOf(r.m_collisionObject);
    if (!p) return m_closestHitFraction;
    Raw raw{p, r.m_hitFraction,
            WorldNormal(r.m_collisionObject, r.m_hitNormalLocal, normalInWorldSpace)};
    if (all_) {
      all_->push_back(raw);
      return m_closestHitFraction;  // stays 1: every object along the ray is reported
    }
    best = raw;
    m_collisionObject = r.m_collisionObject;
    // Lowering the fraction here is what makes needsCollision() skip the colliders whose bounds
    // start farther along the ray.
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }

  // A null proxy after the ray test means that nothing was hit.
  Raw best{nullptr, 1, btVector3(0, 0, 0)};

 private:
  // Where along the ray it enters the collider's bounds: colliders whose bounds start
  // beyond the closest hit so far need no exact test.
  float EntryFraction(const btBroadphaseProxy& bp) const {
    float enter = 0;
    for (int axis = 0; axis < 3; ++axis) {
      float d = delta_[axis];
      // A ray that barely moves along an axis would divide by almost zero. Skipping the axis can
      // only make the result smaller, so at worst an exact test is run that was not needed.
      if (std::fabs(d) < 1e-12f) continue;
      float t0 = (bp.m_aabbMin[axis] - from_[axis]) / d;
      float t1 = (bp.m_aabbMax[axis] - from_[axis]) / d;
      // The ray is inside the bounds only once it has entered on all axes, hence the largest of
      // the entry values. For a ray from x = 0 to x = 10 and bounds from 4 to 6, t0 is 0.4, t1 is
      // 0.6 and the entry is 0.4. Taking the smaller of the two handles rays that run backwards,
      // and starting at 0 covers a ray that begins inside.
      enter = std::max(enter, std::min(t0, t1));
    }
    return enter;
  }

  LayerFilter filter_;
  btVector3 from_;
  btVector3 delta_;
  std::vector<Raw>* all_;
};

// The closest hit of a convex sweep among the colliders `accept` lets through.
template <class Accept>
class SweepCallback final : public btCollisionWorld::ConvexResultCallback {
 public:
  explicit SweepCallback(Accept accept) : accept_(accept) {}

  bool needsCollision(btBroadphaseProxy* bp) const override {
    ColliderProxy* p = ColliderOf(bp);
    return p && accept_(*p);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r,
                           bool normalInWorldSpace) override {
    ColliderProxy* p = ColliderOf(r.m_hitCollisionObject);
    // Equal fractions keep the hit found first. The fraction starts at 1, so a hit exactly at the
    // end of the sweep is refused too, which is why SphereCast() sweeps a little further than
    // asked.
    if (!p || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    proxy = p;
    // Despite its name, Bullet gives this point in world space for a convex sweep, so unlike the
    // normal it needs no conversion.
    point = r.m_hitPointLocal;
    normal = WorldNormal(r.m_hitCollisionObject, r.m_hitNormalLocal, normalInWorldSpace);
    return r.m_hitFraction;
  }

  ColliderProxy* proxy = nullptr;
  btVector3 point{0, 0, 0};
  btVector3 normal{0, 0, 0};

 private:
  // A copy of the predicate, but the lambdas passed in capture locals of the query by reference,
  // so the callback must not outlive that query.
  Accept accept_;
};

class OverlapCallback final : public btBroadphaseAabbCallback {
 public:
  OverlapCallback(LayerFilter filter, const engine::Vector3& center, float radius,
                  std::vector<Collider*>& out)
      : filter_(filter), center_(center), radius_(radius), out_(out) {}

  // The broadphase only compares boxes; this is the exact test. For a sphere of radius 1 at the
  // origin, a collider whose closest point is (0.9, 0.9, 0) may pass the box test, but at a
  // distance of about 1.27 it is left out. Returning true for refused colliders as well keeps the
  // search going.
  bool process(const btBroadphaseProxy* bp) override {
    ColliderProxy* p = ColliderOf(bp);
    if (!p || !filter_.Accepts(*p)) return true;
    engine::Vector3 closest = ClosestPoint(p->geometry, p->pose, center_);
    if (glm::length(closest - center_) <= radius_ + BoundaryTolerance(radius_)) {
      out_.push_back(p->collider);
    }
    return true;
  }

 private:
  LayerFilter filter_;
  engine::Vector3 center_;
  float radius_;
  std::vector<Collider*>& out_;
};

// Keeps the single deepest contact between the probe and the colliders that block the controller.
// The pushes of several contacts are not added up.
class PenetrationCallback final : public btCollisionWorld::ContactResultCallback {
 public:
  PenetrationCallback(ColliderProxy& self, const btCollisionObject& probe)
      : self_(self), probe_(probe) {}

  bool needsCollision(btBroadphaseProxy* bp) const override {
    ColliderProxy* p = ColliderOf(bp);
    return p && BlocksController(self_, *p);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    // Bullet's contact distance is negative when shapes overlap: -0.03 means a depth of 0.03. As
    // `deepest` starts at 0, contacts that merely touch or are still apart are ignored.
    float depth = -cp.getDistance();
    if (depth <= deepest) return 0;
    deepest = depth;
    // The normal on B points from B towards A; the push moves the controller out of the other.
    btVector3 n = cp.m_normalWorldOnB;
    // Bullet may pass the probe as either A or B. The normal points towards A, so it is turned
    // round when the probe is B.
    if (a->getCollisionObject() != &probe_) n = -n;
    push = n * depth;
    return 0;
  }

  float deepest = 0;
  btVector3 push{0, 0, 0};

 private:
  ColliderProxy& self_;
  const btCollisionObject& probe_;
};

}  // namespace

// Cuts the cast to the part that can meet a collider, by clipping it against the world's bounds
// one axis at a time. False means that nothing can be hit, and `length` is then not to be used.
// Lengths count in multiples of `dir`, so they are distances only for a unit direction.
bool WorldImpl::ClipToWorld(const engine::Vector3& origin, const engine::Vector3& dir,
                            float maxDistance, float padding, float& length) const {
  // Bullet measures hits as a fraction of the cast, so an endless cast would lose all
  // precision; casts end where the last collider's bounds do.
  btVector3 lo, hi;
  broadphase_->getBroadphaseAabb(lo, hi);
  float tNear = 0;
  float tFar = maxDistance;
  for (int axis = 0; axis < 3; ++axis) {
    // `padding` is the radius of a swept sphere, which can touch a collider while its centre is
    // still outside the bounds; the extra 1 keeps surfaces at the very edge away from the end of
    // the cast. With bounds from -10 to 20 on x, a padding of 0.5, an origin at 0 and a direction
    // of +x, the range is -11.5 to 21.5, and a maximum of 1000 becomes a length of 21.5.
    float a = lo[axis] - padding - 1;
    float b = hi[axis] + padding + 1;
    if (std::fabs(dir[axis]) < 1e-12f) {
      // A cast parallel to this pair of planes never crosses them: it is either between them all
      // the way or misses the world.
      if (origin[axis] < a || origin[axis] > b) return false;
      continue;
    }
    float t0 = (a - origin[axis]) / dir[axis];
    float t1 = (b - origin[axis]) / dir[axis];
    if (t0 > t1) std::swap(t0, t1);
    tNear = std::max(tNear, t0);
    tFar = std::min(tFar, t1);
    // The cast would leave the world on one axis before it has entered on another, so it passes
    // by.
    if (tNear > tFar) return false;
  }
  length = tFar;
  return length > 0;
}

bool WorldImpl::Raycast(const engine::Vector3& origin, const engine::Vector3& dir,
                        float maxDistance, LayerMask mask, bool triggers, CastHit& hit) {
  Sync();
  float length = 0;
  if (!ClipToWorld(origin, dir, maxDistance, 0, length)) return false;
  length = Reach(length);
  btVector3 from = ToBt(origin);
  btVector3 to = ToBt(origin + dir * length);
  RayCallback cb({mask.value, triggers}, from, to, nullptr);
  world_->rayTest(from, to, cb);
  if (!cb.best.proxy || !WithinReach(cb.best.fraction * length, maxDistance)) return false;
  hit.proxy = cb.best.proxy;
  // The longer reach can put a hit slightly past the limit, such as 10.00005 for a maximum of 10;
  // callers never get more than they asked for.
  hit.distance = std::min(cb.best.fraction * length, maxDistance);
  hit.point = origin + dir * hit.distance;
  hit.normal = glm::normalize(FromBt(cb.best.normal));
  return true;
}

std::vector<WorldImpl::CastHit> WorldImpl::RaycastAll(const engine::Vector3& origin,
                                                      const engine::Vector3& dir, float maxDistance,
                                                      LayerMask mask, bool triggers) {
  Sync();
  std::vector<CastHit> hits;
  float length = 0;
  if (!ClipToWorld(origin, dir, maxDistance, 0, length)) return hits;
  length = Reach(length);
  std::vector<RayCallback::Raw> raw;
  btVector3 from = ToBt(origin);
  btVector3 to = ToBt(origin + dir * length);
  RayCallback cb({mask.value, triggers}, from, to, &raw);
  world_->rayTest(from, to, cb);
  for (const RayCallback::Raw& r : raw) {
    if (!WithinReach(r.fraction * length, maxDistance)) continue;
    float d = std::min(r.fraction * length, maxDistance);
    hits.push_back({r.proxy, d, origin + dir * d, glm::normalize(FromBt(r.normal))});
  }
  // Bullet reports hits in no useful order. A stable sort puts the nearest first and leaves hits
  // at equal distances in the order they were reported.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const CastHit& a, const CastHit& b) { return a.distance < b.distance; });
  return hits;
}

bool WorldImpl::SphereCast(const engine::Vector3& origin, float radius, const engine::Vector3& dir,
                           float maxDistance, LayerMask mask, bool triggers, CastHit& hit) {
  Sync();
  float length = 0;
  if (!ClipToWorld(origin, dir, maxDistance, radius, length)) return false;
  LayerFilter filter{mask.value, triggers};
  // Colliders the sphere already overlaps where it starts are not hit.
  auto accept = [&](const ColliderProxy& p) {
    if (!filter.Accepts(p)) return false;
    engine::Vector3 closest = ClosestPoint(p.geometry, p.pose, origin);
    // The exact complement of the test in OverlapCallback, with the same tolerance: a collider is
    // either overlapped at the start or can be hit by the cast, not both.
    return glm::length(closest - origin) > radius + BoundaryTolerance(radius);
  };
  length = Reach(length);
  SweepCallback<decltype(accept)> cb(accept);
  btSphereShape sphere(radius);
  btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  btTransform to(btQuaternion::getIdentity(), ToBt(origin + dir * length));
  world_->convexSweepTest(&sphere, from, to, cb, 0);
  if (!cb.proxy || !WithinReach(cb.m_closestHitFraction * length, maxDistance)) return false;
  hit.proxy = cb.proxy;
  // This is how far the sphere's centre travels, not the distance from the origin to the contact
  // point.
  hit.distance = std::min(cb.m_closestHitFraction * length, maxDistance);
  hit.point = FromBt(cb.point);
  hit.normal = glm::normalize(FromBt(cb.normal));
  return true;
}

std::vector<Collider*> WorldImpl::OverlapSphere(const engine::Vector3& center, float radius,
                                                LayerMask mask, bool triggers) {
  Sync();
  std::vector<Collider*> out;
  OverlapCallback cb({mask.value, triggers}, center, radius, out);
  float reach = radius + BoundaryTolerance(radius);
  btVector3 extent(reach, reach, reach);
  // The box is widened by the same tolerance as the exact test, since otherwise a collider that
  // only just touches the sphere could be lost before it gets there.
  broadphase_->aabbTest(ToBt(center) - extent, ToBt(center) + extent, cb);
  return out;
}

// Sweeps the controller's shape, without rotation, between two positions; `fraction` is the part
// of that path covered before the hit. Unlike the casts above, it does not call Sync() itself.
WorldImpl::SweepHit WorldImpl::SweepController(ColliderProxy& self, const btConvexShape& shape,
                                               const engine::Vector3& from,
                                               const engine::Vector3& to) {
  SweepHit result;
  // A sweep without motion has no direction, and the fallback normal below would divide by zero.
  if (from == to) return result;
  auto accept = [&self](const ColliderProxy& p) { return BlocksController(self, p); };
  SweepCallback<decltype(accept)> cb(accept);
  btTransform a(btQuaternion::getIdentity(), ToBt(from));
  btTransform b(btQuaternion::getIdentity(), ToBt(to));
  world_->convexSweepTest(&shape, a, b, cb, 0);
  if (!cb.proxy) return result;
  result.hit = true;
  result.fraction = cb.m_closestHitFraction;
  result.point = FromBt(cb.point);
  result.normal = FromBt(cb.normal);
  float len = glm::length(result.normal);
  // When Bullet gives no usable normal, the surface is taken to face straight against the motion:
  // moving along +x gives (-1, 0, 0).
  result.normal = len > 1e-6f ? result.normal / len : glm::normalize(from - to);
  result.proxy = cb.proxy;
  return result;
}

bool WorldImpl::Penetration(ColliderProxy& self, const btConvexShape& shape,
                            const engine::Vector3& at, engine::Vector3& push) {
  // A stand-in outside the world: contactTest needs an object, not just a shape.
  btCollisionObject probe;
  // Bullet's setter takes a non-const pointer. The probe is a local that only borrows the shape.
  probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(at)));
  PenetrationCallback cb(self, probe);
  world_->contactTest(&probe, cb);
  // Overlaps of up to 0.0001 count as resting contact and leave `push` untouched, so that a
  // controller standing against a surface is not moved for rounding errors.
  if (cb.deepest <= 1e-4f) return false;
  push = FromBt(cb.push);
  return IsFinite(push);
}

}  // namespace hf::physics::detail
