#include "physics/detail/WorldImpl.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "physics/CharacterController.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"
#include "physics/detail/BulletMath.h"
#include "physics/detail/Delivery.h"
#include "physics/detail/Describe.h"
#include "physics/detail/Filters.h"

namespace hf::physics::detail {

namespace {

class ContactPairFilter final : public btOverlapFilterCallback {
 public:
  // With this callback installed Bullet skips its own group and mask test, so the layer groups
  // given at insertion do not decide which pairs get contacts. An object without a proxy gets
  // none.
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    Proxy* pa = ProxyOf(a);
    Proxy* pb = ProxyOf(b);
    return pa && pb && NeedsContacts(*pa, *pb);
  }
};

}  // namespace

int LayerGroup(const engine::GameObject& object) {
  // Layer 5 gives 32; layers outside 0 to 31 are clamped, so 40 shares bit 31. The shift is
  // unsigned because bit 31 does not fit a positive int.
  return static_cast<int>(1u << std::clamp(object.layer(), 0, 31));
}

WorldImpl::WorldImpl(PhysicsWorld& owner, engine::App& app) : owner_(owner), app_(app) {
  // Bullet's default pools (4096 manifolds and algorithms) are cleared at creation, which
  // makes every scene load pay for them; a match scene needs far fewer, and the pools
  // fall back to the heap when they run out.
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 512;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
  // The world keeps bare pointers to these parts. They are declared ahead of `world_`, so they are
  // destroyed after it.
  config_ = std::make_unique<btDefaultCollisionConfiguration>(info);
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                     solver_.get(), config_.get());
  pairFilter_ = std::make_unique<ContactPairFilter>();
  world_->getPairCache()->setOverlapFilterCallback(pairFilter_.get());
  // Poses are pushed by Sync, which refreshes the bounds of what it moves.
  world_->setForceUpdateAllAabbs(false);
  world_->getDispatchInfo().m_allowedCcdPenetration = 0;
  world_->setGravity(ToBt(gravity_));
  mover_ = std::make_unique<BoundsMover>(*world_, *broadphase_);
}

WorldImpl::~WorldImpl() {
  // Components that outlive the world (persistent objects at a scene load) let go of it.
  for (auto& b : bodies_) {
    if (b->inBullet) world_->removeRigidBody(b->bt.get());
    b->rigidbody->world_ = nullptr;
    b->rigidbody->proxy_ = nullptr;
  }
  for (auto& p : colliders_) {
    // Bullet points at the collision object inside the proxy, and the watch is part of the proxy
    // too; both ties are cut before the lists below free it.
    if (p->inBullet) world_->removeCollisionObject(&p->bt);
    p->collider->transform().RemoveWatcher(p->watch);
    p->collider->world_ = nullptr;
    p->collider->proxy_ = nullptr;
  }
  bodies_.clear();
  colliders_.clear();
}

void WorldImpl::SetGravity(const engine::Vector3& g) {
  gravity_ = g;
  world_->setGravity(ToBt(g));
  // Bodies opt out of world gravity, so each has to be given the new value. This also wakes the
  // dynamic ones.
  for (auto& b : bodies_) ApplyBodySettings(*b);
}

// ---- colliders ----

BodyProxy* WorldImpl::FindBody(const engine::GameObject& object) const {
  for (auto& b : bodies_) {
    if (b->owner == &object) return b.get();
  }
  return nullptr;
}

void WorldImpl::AddCollider(Collider& c) {
  if (c.proxy_) return;
  auto owned = std::make_unique<ColliderProxy>(*this);
  ColliderProxy& p = *owned;
  p.collider = &c;
  p.owner = &c.gameObject();
  p.isController = dynamic_cast<CharacterController*>(&c) != nullptr;
  p.bt.setUserPointer(&p);
  // A controller never becomes part of a body, even when its object has one.
  if (!p.isController) p.body = FindBody(*p.owner);
  c.world_ = &owner_;
  c.proxy_ = &p;
  // Both lists must hold the new entry before Build runs, since it writes to `tracked_` at this
  // index.
  p.index = colliders_.size();
  colliders_.push_back(std::move(owned));
  tracked_.push_back({&c.transform(), Placement()});
  c.transform().AddWatcher(p.watch);
  Build(p);
  // After Build, which settles whether the collider is valid and whether it is a trigger; the
  // compound takes only valid, solid ones.
  if (p.body) RebuildBody(*p.body);
}

void WorldImpl::RemoveCollider(Collider& c) {
  ColliderProxy* p = c.proxy_;
  if (!p) return;
  Extract(*p);
  c.transform().RemoveWatcher(p->watch);
  if (p->moved) {
    // Waiting for the next sync, or in the one running now.
    auto waiting = std::find(moved_.begin(), moved_.end(), p);
    if (waiting != moved_.end()) moved_.erase(waiting);
    std::replace(syncing_.begin(), syncing_.end(), p, static_cast<ColliderProxy*>(nullptr));
  }
  // Copied now, as erasing the list entry below destroys the proxy.
  BodyProxy* body = p->body;
  c.world_ = nullptr;
  c.proxy_ = nullptr;
  std::size_t at = p->index;
  colliders_.erase(colliders_.begin() + static_cast<std::ptrdiff_t>(at));
  tracked_.erase(tracked_.begin() + static_cast<std::ptrdiff_t>(at));
  // Everything behind the gap moves down by one: with four colliders and index 1 removed, the old
  // 2 and 3 become 1 and 2.
  for (std::size_t i = at; i < colliders_.size(); ++i) colliders_[i]->index = i;
  // Only now is the collider off the list, so the new compound is made without it.
  if (body) RebuildBody(*body);
}

void WorldImpl::RefreshCollider(ColliderProxy& p) {
  Build(p);
  if (p.body) RebuildBody(*p.body);
}

void WorldImpl::RefreshLayer(ColliderProxy& p) {
  if (p.inBullet) p.bt.getBroadphaseHandle()->m_collisionFilterGroup = LayerGroup(*p.owner);
}

void WorldImpl::Build(ColliderProxy& p) {
  // First, because Extract measures the old bounds with the shape and pose that are replaced
  // below.
  Extract(p);
  Collider& c = *p.collider;
  const engine::Transform& t = c.transform();
  p.isTrigger = !p.isController && c.isTrigger();
  // Recorded even when the collider proves invalid, so that Sync returns to it only after a
  // further change.
  tracked_[p.index].placement = Placement::Of(t);
  p.geometry = c.Geometry(AbsScale(t));
  p.pose = c.PoseFor(t);

  // The first problem found is the one reported; later checks run only while none has been found.
  std::string problem;
  if (!IsFinite(c.center())) problem = "center " + Describe(c.center()) + " is not finite";
  if (problem.empty()) problem = c.Problem();
  if (problem.empty() && !p.geometry.HasVolume()) {
    problem = "the object's scale " + Describe(t.lossyScale()) + " leaves it no volume";
  }
  if (problem.empty() && !Placement::Of(t).finite()) {
    problem = "its transform is not finite (position " + Describe(t.position()) + ")";
  }
  p.valid = problem.empty();
  if (!p.valid) {
    // Logged when the text differs from the last one, so repeated rebuilds with the same fault
    // stay quiet.
    if (problem != p.problem) {
      app_.log().Error(std::string(c.KindName()) + " on '" + p.owner->name() + "': " + problem +
                       "; it takes no part in physics until that is fixed");
    }
    p.problem = std::move(problem);
    p.bt.setCollisionShape(nullptr);
    p.shape.reset();
    return;
  }
  p.problem.clear();
  // Detached before the assignment below frees the old shape, so Bullet's object never points at a
  // dead one.
  p.bt.setCollisionShape(nullptr);
  p.shape = MakeShape(p.geometry);
  p.bt.setCollisionShape(p.shape.get());
  p.bt.setWorldTransform(ToBt(p.pose));
  Insert(p);
}

void WorldImpl::Insert(ColliderProxy& p) {
  if (p.inBullet || !p.valid) return;
  int flags =
      p.isController ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  // A collider that belongs to a body is detected but does not push: the body's compound holds the
  // same shape and takes the contacts. Triggers never push.
  if (p.isTrigger || p.body) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  p.bt.setCollisionFlags(flags);
  p.bt.setFriction(0.6f);
  p.bt.setRestitution(0);
  // Not simulated: only the bodies touching it need to be awake for contacts.
  p.bt.forceActivationState(ISLAND_SLEEPING);
  world_->addCollisionObject(&p.bt, LayerGroup(*p.owner), -1);
  p.inBullet = true;
}

void WorldImpl::Extract(ColliderProxy& p) {
  if (!p.inBullet) return;
  btVector3 lo, hi;
  // The area is measured before removal and woken after it, so that bodies resting on a solid
  // collider notice it is gone. Colliders of a body are left out; RemoveBody does this with the
  // body's own bounds.
  p.shape->getAabb(p.bt.getWorldTransform(), lo, hi);
  world_->removeCollisionObject(&p.bt);
  p.inBullet = false;
  if (!p.body && !p.isTrigger) WakeBodiesNear(lo, hi);
}

void WorldImpl::UpdatePose(ColliderProxy& p) {
  const Tracked& tracked = tracked_[p.index];
  UpdatePose(p, Placement::Of(*tracked.transform), DynamicBodies());
}

void WorldImpl::UpdatePose(ColliderProxy& p, const Placement& now,
                           const std::vector<btBroadphaseProxy*>& dynamic) {
  const engine::Transform& t = *tracked_[p.index].transform;
  tracked_[p.index].placement = now;
  // Only dynamic bodies are woken by what moves near them.
  bool wakes = p.inBullet && !p.body && !p.isTrigger && !dynamic.empty();
  btVector3 oldLo, oldHi;
  if (wakes) p.shape->getAabb(p.bt.getWorldTransform(), oldLo, oldHi);
  p.pose = p.collider->PoseFor(t);
  p.bt.setWorldTransform(ToBt(p.pose));
  if (!p.inBullet) return;
  mover_->Move(p.bt, dynamic);
  if (wakes) {
    btVector3 lo, hi;
    p.shape->getAabb(p.bt.getWorldTransform(), lo, hi);
    lo.setMin(oldLo);
    hi.setMax(oldHi);
    WakeBodiesNear(lo, hi);
  }
}

// ---- keeping in step ----

void ColliderProxy::Watch::TransformMoved() {
  world.NoteMoved(proxy);
}

void WorldImpl::NoteMoved(ColliderProxy& p) {
  // The flag allows one queue entry per proxy, however often its transform changes, and tells
  // RemoveCollider whether to search the lists.
  if (p.moved) return;
  p.moved = true;
  moved_.push_back(&p);
}

void WorldImpl::Sync() {
  if (!moved_.empty()) {
    // Bullet's trees, and so the order in which queries meet colliders, depend on the
    // order of updates: they go in the order of the collider list, whatever the order
    // of the moves was.
    syncing_.swap(moved_);
    std::sort(syncing_.begin(), syncing_.end(),
              [](const ColliderProxy* a, const ColliderProxy* b) { return a->index < b->index; });
    // The dynamic bodies are looked up once for all the colliders that only moved; a
    // collider rebuilt on the way may change them.
    const std::vector<btBroadphaseProxy*>* dynamic = nullptr;
    // By index: a collider that goes away meanwhile leaves a null behind.
    for (std::size_t i = 0; i < syncing_.size(); ++i) {
      ColliderProxy* p = syncing_[i];
      if (!p) continue;
      p->moved = false;
      Tracked& tracked = tracked_[p->index];
      // Told of a change is not always changed: moved and moved back, or an ancestor
      // moved while this one was already waiting.
      Placement now = Placement::Of(*tracked.transform);
      if (now == tracked.placement) continue;
      if (now.scale != tracked.placement.scale || !p->valid || !now.finite()) {
        RefreshCollider(*p);  // rescaled: a new shape, and perhaps a new body compound
        dynamic = nullptr;
        continue;
      }
      if (!dynamic) dynamic = &DynamicBodies();
      UpdatePose(*p, now, *dynamic);
    }
    syncing_.clear();
  }
  for (std::size_t i = 0; i < bodies_.size(); ++i) SyncBody(*bodies_[i]);
}

const std::vector<btBroadphaseProxy*>& WorldImpl::DynamicBodies() {
  dynamicHandles_.clear();
  for (auto& b : bodies_) {
    if (b->inBullet && b->collidesAsDynamic())
      dynamicHandles_.push_back(b->bt->getBroadphaseHandle());
  }
  return dynamicHandles_;
}

void WorldImpl::PushBounds(btCollisionObject& o, bool dynamicBody) {
  if (dynamicBody) {
    world_->updateSingleAabb(&o);
    return;
  }
  mover_->Move(o, DynamicBodies());
}

void WorldImpl::Step(float dt) {
  // Zero, negative and NaN steps do nothing at all, not even a sync.
  if (!(dt > 0)) return;
  Sync();
  // With zero substeps Bullet advances by exactly `dt` in one go, without saving up time or
  // interpolating poses.
  world_->stepSimulation(dt, 0);
  WriteBackBodies();
  Sync();
  // The events are complete before any handler runs, so handlers may add or remove colliders
  // without disturbing the search.
  std::vector<TriggerTracker::Event> events = triggers_.Update(*this);
  Deliver(events);
}

void WorldImpl::Deliver(const std::vector<TriggerTracker::Event>& events) {
  for (const TriggerTracker::Event& e : events) {
    auto send = [&](const engine::Ref<Collider>& to, const engine::Ref<Collider>& other) {
      Collider* target = to.Get();
      if (!target) return;
      SendToComponents(&target->gameObject(), [&](engine::Component& c) {
        // Looked up again for each component, as an earlier handler may have destroyed the other
        // collider.
        Collider* o = other.Get();
        if (!o) return false;
        if (e.enter) {
          c.OnTriggerEnter(*o);
        } else {
          c.OnTriggerExit(*o);
        }
        return true;
      });
    };
    // Both objects hear of the event, each given the other's collider; a side already destroyed is
    // skipped.
    send(e.a, e.b);
    send(e.b, e.a);
  }
}

}  // namespace hf::physics::detail
