// The Bullet world behind a PhysicsWorld: the proxies of its colliders and bodies,
// keeping them in step with their transforms, the simulation step, the queries and the
// sweeps the character controller is built on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/math/Types.h"
#include "physics/LayerMask.h"
#include "physics/detail/BoundsMover.h"
#include "physics/detail/Proxies.h"
#include "physics/detail/TriggerTracker.h"

namespace hf::engine {
class App;
class GameObject;
}  // namespace hf::engine

namespace hf::physics {
class PhysicsWorld;
}

namespace hf::physics::detail {

class WorldImpl {
 public:
  WorldImpl(PhysicsWorld& owner, engine::App& app);
  ~WorldImpl();
  WorldImpl(const WorldImpl&) = delete;
  WorldImpl& operator=(const WorldImpl&) = delete;

  engine::App& app() const { return app_; }
  PhysicsWorld& owner() const { return owner_; }
  btDiscreteDynamicsWorld& bullet() { return *world_; }
  const std::vector<std::unique_ptr<ColliderProxy>>& colliders() const { return colliders_; }

  const engine::Vector3& gravity() const { return gravity_; }
  void SetGravity(const engine::Vector3& g);
  bool queriesHitTriggers = true;

  // Membership. Components call these as they are enabled, disabled and changed.
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  // Its shape settings, centre or trigger flag changed.
  void RefreshCollider(ColliderProxy& p);
  void RefreshLayer(ColliderProxy& p);
  void AddBody(Rigidbody& rb);
  void RemoveBody(Rigidbody& rb);
  // The kinematic flag changed: the body is rebuilt with fresh contact pairs.
  void RefreshBody(BodyProxy& b) { RebuildBody(b); }
  // Mass, drag or gravity use changed.
  void ApplyBodySettings(BodyProxy& b);
  void RefreshLayer(BodyProxy& b);

  // Brings every Bullet pose up to date with its transform where the transform moved.
  void Sync();
  // A collider's transform may have moved: it is looked at by the next Sync.
  void NoteMoved(ColliderProxy& p);
  // Takes the pose of one collider from its transform now.
  void UpdatePose(ColliderProxy& p);

  // One simulation step: sync, step, write dynamic poses back, then trigger events.
  void Step(float dt);

  // Queries. Their input has been checked: finite values, a unit direction, a positive
  // radius, a non-negative distance.
  struct CastHit {
    ColliderProxy* proxy = nullptr;
    float distance = 0;
    engine::Vector3 point{0};
    engine::Vector3 normal{0};
  };
  bool Raycast(const engine::Vector3& origin, const engine::Vector3& dir, float maxDistance,
               LayerMask mask, bool triggers, CastHit& hit);
  std::vector<CastHit> RaycastAll(const engine::Vector3& origin, const engine::Vector3& dir,
                                  float maxDistance, LayerMask mask, bool triggers);
  bool SphereCast(const engine::Vector3& origin, float radius, const engine::Vector3& dir,
                  float maxDistance, LayerMask mask, bool triggers, CastHit& hit);
  std::vector<Collider*> OverlapSphere(const engine::Vector3& center, float radius, LayerMask mask,
                                       bool triggers);

  // For the character controller: the first solid collider `shape` (its capsule, grown
  // by the skin) meets moving from `from` to `to`, its own object and children excluded,
  // as a fraction of the way.
  struct SweepHit {
    bool hit = false;
    float fraction = 1;
    engine::Vector3 point{0};
    engine::Vector3 normal{0};
    ColliderProxy* proxy = nullptr;
  };
  SweepHit SweepController(ColliderProxy& self, const btConvexShape& shape,
                           const engine::Vector3& from, const engine::Vector3& to);
  // With `shape` centred at `at`: the shortest push out of the deepest solid collider it
  // overlaps, or false when it overlaps none.
  bool Penetration(ColliderProxy& self, const btConvexShape& shape, const engine::Vector3& at,
                   engine::Vector3& push);
  // Dynamic bodies asleep near a box are woken (something they rest on moved or went away).
  void WakeBodiesNear(const btVector3& aabbMin, const btVector3& aabbMax);

 private:
  BodyProxy* FindBody(const engine::GameObject& object) const;
  void Build(ColliderProxy& p);
  void Insert(ColliderProxy& p);
  void Extract(ColliderProxy& p);
  void RebuildBody(BodyProxy& b);
  // UpdatePose with the placement just read and the current DynamicBodies().
  void UpdatePose(ColliderProxy& p, const Placement& now,
                  const std::vector<btBroadphaseProxy*>& dynamic);
  void SyncBody(BodyProxy& b);
  void ReportBadPose(BodyProxy& b);
  void WriteBackBodies();
  // Hands Bullet the new bounds of an object that moved, a dynamic body or not.
  void PushBounds(btCollisionObject& o, bool dynamicBody);
  // The broadphase handles of the dynamic bodies in the world (only those are woken by
  // what moves or goes away near them); valid until the next call.
  const std::vector<btBroadphaseProxy*>& DynamicBodies();
  void Deliver(const std::vector<TriggerTracker::Event>& events);
  bool ClipToWorld(const engine::Vector3& origin, const engine::Vector3& dir, float maxDistance,
                   float padding, float& length) const;

  PhysicsWorld& owner_;
  engine::App& app_;
  engine::Vector3 gravity_{0, -9.81f, 0};

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btOverlapFilterCallback> pairFilter_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<BoundsMover> mover_;
  std::vector<btBroadphaseProxy*> dynamicHandles_;  // what DynamicBodies returns

  // In the order of `colliders_`.
  struct Tracked {
    const engine::Transform* transform;
    Placement placement;  // when the collider's pose was last taken
  };
  std::vector<std::unique_ptr<ColliderProxy>> colliders_;
  std::vector<Tracked> tracked_;
  // Colliders whose transforms were told of a change since the last Sync, and the list
  // a Sync works through (kept to reuse its memory).
  std::vector<ColliderProxy*> moved_;
  std::vector<ColliderProxy*> syncing_;
  std::vector<std::unique_ptr<BodyProxy>> bodies_;
  TriggerTracker triggers_;
};

// The layer bit of an object, as Bullet's filter group.
int LayerGroup(const engine::GameObject& object);

}  // namespace hf::physics::detail
