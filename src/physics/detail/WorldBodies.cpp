// The rigid bodies of WorldImpl: their compound shapes, mass settings, keeping them in
// step with their transforms and writing simulated poses back.
#include <algorithm>
#include <cmath>
#include <limits>

#include <LinearMath/btAabbUtil2.h>

#include "engine/core/App.h"
#include "engine/core/Clock.h"
#include "engine/core/GameObject.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"
#include "physics/detail/BulletMath.h"
#include "physics/detail/Describe.h"
#include "physics/detail/WorldImpl.h"

namespace hf::physics::detail {

namespace {

ShapePose BodyPose(const engine::Transform& t) {
  return {t.position(), t.rotation()};
}

// Bullet damps by (1 - d)^dt; a drag coefficient slows by 1 / (1 + drag x dt) each step.
float DampingFor(float drag) {
  // Written as a negation so that NaN also ends up as no damping.
  if (!(drag > 0)) return 0;
  double step = engine::Clock::kFixedStepNs * 1e-9;
  // Solves (1 - d)^step = 1 / (1 + drag x step) for d. With a step of 0.02 s and drag 1, one step
  // keeps 1 / 1.02 = 0.9804 of the speed; over 50 steps that is 0.3715, so d is about 0.6285.
  double perStep = 1.0 / (1.0 + drag * step);
  return static_cast<float>(std::clamp(1.0 - std::pow(perStep, 1.0 / step), 0.0, 1.0));
}

}  // namespace

void WorldImpl::WakeBodiesNear(const btVector3& aabbMin, const btVector3& aabbMax) {
  for (auto& b : bodies_) {
    // Kinematic bodies and those already awake have nothing to gain from the bounds test.
    if (!b->inBullet || !b->collidesAsDynamic() || b->bt->isActive()) continue;
    btVector3 lo, hi;
    b->bt->getAabb(lo, hi);
    // A margin so that a body resting exactly on the box counts.
    btVector3 pad(0.05f, 0.05f, 0.05f);
    if (TestAabbAgainstAabb2(lo - pad, hi + pad, aabbMin, aabbMax)) b->bt->activate(true);
  }
}

void WorldImpl::AddBody(Rigidbody& rb) {
  if (rb.proxy_) return;
  engine::GameObject& object = rb.gameObject();
  if (FindBody(object)) {
    app_.log().Error("Rigidbody on '" + object.name() +
                     "': the object already has a rigid body; this one is ignored");
    return;
  }
  // The body starts with the empty shape and outside Bullet; RebuildBody at the end gives it its
  // real shape, mass and place in the world.
  auto owned = std::make_unique<BodyProxy>();
  BodyProxy& b = *owned;
  b.rigidbody = &rb;
  b.owner = &object;
  btRigidBody::btRigidBodyConstructionInfo info(rb.mass_, nullptr, &b.emptyShape);
  b.bt = std::make_unique<btRigidBody>(info);
  b.bt->setUserPointer(&b);
  b.bt->setFriction(0.6f);
  b.bt->setRestitution(0);
  b.bt->setLinearVelocity(ToBt(rb.velocity_));
  b.bt->setAngularVelocity(ToBt(rb.angularVelocity_));
  rb.world_ = &owner_;
  rb.proxy_ = &b;
  bodies_.push_back(std::move(owned));
  for (auto& p : colliders_) {
    if (p->owner != &object || p->isController) continue;
    // Its contact pairs change: it now stands in for the body.
    Extract(*p);
    p->body = &b;
    Insert(*p);
  }
  // Last, because the compound is gathered from the colliders that already point at this body.
  RebuildBody(b);
}

void WorldImpl::RemoveBody(Rigidbody& rb) {
  BodyProxy* b = rb.proxy_;
  if (!b) return;
  // The simulated velocities go back to the component, where AddBody picks them up if the body is
  // added again. A kinematic body leaves the component's values as they are.
  if (!b->kinematic) {
    rb.velocity_ = FromBt(b->bt->getLinearVelocity());
    rb.angularVelocity_ = FromBt(b->bt->getAngularVelocity());
  }
  if (b->inBullet) {
    // The bounds are read while the body is still in the world, and the neighbours are woken after
    // it has left, so that whatever rested on it starts to fall.
    btVector3 lo, hi;
    b->bt->getAabb(lo, hi);
    world_->removeRigidBody(b->bt.get());
    b->inBullet = false;
    WakeBodiesNear(lo, hi);
  }
  for (auto& p : colliders_) {
    if (p->body != b) continue;
    // Extracted with `body` still set, which keeps Extract from waking the neighbours again;
    // inserted with it cleared, which lets a solid collider respond to contacts by itself.
    Extract(*p);
    p->body = nullptr;
    Insert(*p);
  }
  rb.world_ = nullptr;
  rb.proxy_ = nullptr;
  auto it = std::find_if(bodies_.begin(), bodies_.end(),
                         [b](const std::unique_ptr<BodyProxy>& q) { return q.get() == b; });
  // Frees the proxy, so `b` must not be used after this.
  if (it != bodies_.end()) bodies_.erase(it);
}

void WorldImpl::RebuildBody(BodyProxy& b) {
  if (b.inBullet) {
    world_->removeRigidBody(b.bt.get());
    b.inBullet = false;
  }
  // Bullet keeps bare pointers to shapes: the body is moved to the empty shape before the compound
  // is freed, and the compound goes before the children it points to.
  b.bt->setCollisionShape(&b.emptyShape);
  b.compound.reset();
  b.childShapes.clear();
  b.hasSolid = false;

  const engine::Transform& t = b.owner->transform();
  if (!Placement::Of(t).finite()) {
    // The body stays out of Bullet with its empty shape; SyncBody tries again once the transform
    // changes.
    ReportBadPose(b);
    return;
  }
  b.badPoseLogged = false;
  ShapePose pose = BodyPose(t);
  auto compound = std::make_unique<btCompoundShape>(false);
  b.smallestHalfExtent = std::numeric_limits<float>::max();
  for (auto& p : colliders_) {
    if (p->body != &b || !p->valid || p->isTrigger) continue;
    // Taken from the transform now: the proxies may not have seen its latest change.
    ShapeGeometry g = p->collider->Geometry(AbsScale(t));
    if (!g.HasVolume()) continue;
    std::unique_ptr<btCollisionShape> shape = MakeShape(g);
    // The offset uses the signed scale although the size uses the absolute one: a centre of (1, 0,
    // 0) under a scale of -2 lands at (-2, 0, 0), on the mirrored side.
    btTransform local(btQuaternion::getIdentity(), ToBt(p->collider->center() * t.lossyScale()));
    compound->addChildShape(local, shape.get());
    b.childShapes.push_back(std::move(shape));
    b.smallestHalfExtent = std::min(b.smallestHalfExtent, SmallestHalfExtent(g));
  }
  b.hasSolid = !b.childShapes.empty();
  if (b.hasSolid) {
    b.compound = std::move(compound);
    b.bt->setCollisionShape(b.compound.get());
  }
  b.bt->setWorldTransform(ToBt(pose));
  b.bt->setInterpolationWorldTransform(ToBt(pose));
  b.placement = Placement::Of(t);
  // Before addRigidBody, which would otherwise give the body the world's gravity: the flag that
  // prevents this is set in here. It also needs the compound and the pose set above.
  ApplyBodySettings(b);
  world_->addRigidBody(b.bt.get(), LayerGroup(*b.owner), -1);
  b.inBullet = true;
}

void WorldImpl::ApplyBodySettings(BodyProxy& b) {
  Rigidbody& rb = *b.rigidbody;
  btRigidBody& body = *b.bt;
  bool wasKinematic = body.isKinematicObject();
  b.kinematic = rb.isKinematic_;
  // Taken before setMassProps, which marks a body of zero mass as static; writing these flags back
  // afterwards leaves a kinematic body kinematic only.
  int flags = body.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.kinematic) {
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    btVector3 inertia(0, 0, 0);
    if (b.hasSolid) {
      b.compound->calculateLocalInertia(rb.mass_, inertia);
    } else {
      // With no solid collider there is no shape to derive inertia from, and zero would stop the
      // body from turning at all. A mass of 2 gets 0.2 about each axis.
      inertia.setValue(0.1f * rb.mass_, 0.1f * rb.mass_, 0.1f * rb.mass_);
    }
    body.setMassProps(rb.mass_, inertia);
    body.setCollisionFlags(flags);
    body.forceActivationState(ACTIVE_TAG);
    body.activate(true);
  }
  // A velocity from one mode does not carry over into the other. A new dynamic body does not pass
  // through here, so it keeps the velocity AddBody gave it.
  if (wasKinematic != b.kinematic) {
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
  }
  // The world-space tensor depends on both the new inertia and the current rotation.
  body.updateInertiaTensor();
  body.setDamping(DampingFor(rb.drag_), DampingFor(rb.angularDrag_));
  body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  body.setGravity(rb.useGravity_ && !b.kinematic ? ToBt(gravity_) : btVector3(0, 0, 0));
  // Fast small bodies are swept between steps so that they do not pass through walls.
  float ccd = b.collidesAsDynamic() ? b.smallestHalfExtent : 0;
  // Zero turns sweeping off. With a smallest half extent of 0.1, a body moving more than 0.1 in a
  // step is swept as a sphere of radius 0.08.
  body.setCcdMotionThreshold(ccd);
  body.setCcdSweptSphereRadius(ccd * 0.8f);
}

void WorldImpl::RefreshLayer(BodyProxy& b) {
  // Outside Bullet there is no broadphase handle to change; RebuildBody reads the layer again when
  // it adds the body.
  if (b.inBullet) b.bt->getBroadphaseHandle()->m_collisionFilterGroup = LayerGroup(*b.owner);
}
void WorldImpl::SyncBody(BodyProxy& b) {
  const engine::Transform& t = b.owner->transform();
  Placement now = Placement::Of(t);
  if (now == b.placement && (b.inBullet || b.badPoseLogged)) return;
  if (!b.inBullet) {
    RebuildBody(b);  // its transform had been unusable
    return;
  }
  if (!now.finite()) {
    ReportBadPose(b);
    return;
  }
  b.placement = now;
  btTransform pose = ToBt(BodyPose(t));
  b.bt->setWorldTransform(pose);
  // A kinematic body keeps its old interpolation pose, because Bullet derives its velocity from
  // the difference between the two.
  if (!b.kinematic) {
    // Moved by hand: a jump, not a motion the solver should see as velocity.
    b.bt->setInterpolationWorldTransform(pose);
    b.bt->activate(true);
  }
  // The world is set not to refresh all bounds by itself, so the broadphase has to be told of this
  // move.
  PushBounds(*b.bt, b.collidesAsDynamic());
}

void WorldImpl::ReportBadPose(BodyProxy& b) {
  // Left where it was rather than handing Bullet a pose it cannot use.
  if (!b.badPoseLogged) {
    app_.log().Error(
        "Rigidbody on '" + b.owner->name() + "': its transform is not finite (position " +
        Describe(b.owner->transform().position()) + "); it is not simulated until fixed");
  }
  b.badPoseLogged = true;
  // Remembered even though it is unusable, so that SyncBody can tell when the transform changes
  // again.
  b.placement = Placement::Of(b.owner->transform());
}

void WorldImpl::WriteBackBodies() {
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    BodyProxy& b = *bodies_[i];
    // A sleeping body has not moved, and a kinematic one follows its transform rather than leading
    // it.
    if (!b.inBullet || b.kinematic || !b.bt->isActive()) continue;
    const btTransform& pose = b.bt->getWorldTransform();
    engine::Transform& t = b.owner->transform();
    t.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    // Read back from the transform, not from Bullet, since the conversions may round. The Sync
    // that follows then sees no change and does not take the simulated move for one made by hand.
    b.placement = Placement::Of(t);
  }
}

}  // namespace hf::physics::detail
