#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "physics/detail/BoundsMover.h"

namespace hf::physics::detail {
namespace {

// Like the physics world's filter: only pairs with a dynamic body are kept.
class DynamicPairsOnly final : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    auto dynamic = [](btBroadphaseProxy* p) {
      return static_cast<btCollisionObject*>(p->m_clientObject)->getUserIndex() == 1;
    };
    return dynamic(a) || dynamic(b);
  }
};

// A floor, a crowd of static colliders that move every step and a few dynamic bodies
// falling among them.
struct Scene {
  Scene() {
    world.getPairCache()->setOverlapFilterCallback(&filter);
    world.setForceUpdateAllAabbs(false);
    floor.setCollisionShape(&floorShape);
    floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -0.5f, 0)));
    floor.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    world.addCollisionObject(&floor);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> spot(-2, 2);
    for (int i = 0; i < 24; ++i) {
      auto o = std::make_unique<btCollisionObject>();
      o->setCollisionShape(i % 2 ? static_cast<btCollisionShape*>(&sphere) : &box);
      o->setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                       btVector3(spot(rng), 0.5f + spot(rng) / 4, spot(rng))));
      o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
      o->forceActivationState(ISLAND_SLEEPING);
      world.addCollisionObject(o.get());
      crowd.push_back(std::move(o));
    }
    for (int i = 0; i < 3; ++i) {
      btVector3 inertia;
      box.calculateLocalInertia(1, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &box, inertia);
      info.m_startWorldTransform.setOrigin(btVector3(0.3f * i, 2.0f + i, 0.2f * i));
      auto b = std::make_unique<btRigidBody>(info);
      b->setUserIndex(1);
      world.addRigidBody(b.get());
      bodies.push_back(std::move(b));
    }
  }
  ~Scene() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
    for (auto& o : crowd) world.removeCollisionObject(o.get());
    world.removeCollisionObject(&floor);
  }
  std::vector<btBroadphaseProxy*> DynamicHandles() const {
    std::vector<btBroadphaseProxy*> out;
    for (auto& b : bodies) {
      if (b->getBroadphaseHandle()) out.push_back(b->getBroadphaseHandle());
    }
    return out;
  }

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  DynamicPairsOnly filter;
  btBoxShape floorShape{btVector3(20, 0.5f, 20)};
  btBoxShape box{btVector3(0.25f, 0.4f, 0.25f)};
  btSphereShape sphere{0.2f};
  btCollisionObject floor;
  std::vector<std::unique_ptr<btCollisionObject>> crowd;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
};

// The same moves, handed over by Bullet's own update and by the mover, must leave the same
// pairs in the same order, clean them up at the same steps and so simulate the bodies
// bit for bit alike.
TEST(BoundsMover, LeavesBulletsPairsAndSimulationAsItsOwnUpdateDoes) {
  Scene bullet, mover;
  BoundsMover moves(mover.world, mover.broadphase);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-1, 1);
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    if (step == 250) {  // a body leaves, and comes back later among the crowd
      bullet.world.removeRigidBody(bullet.bodies[1].get());
      mover.world.removeRigidBody(mover.bodies[1].get());
    }
    if (step == 400) {
      bullet.world.addRigidBody(bullet.bodies[1].get());
      mover.world.addRigidBody(mover.bodies[1].get());
    }
    for (std::size_t i = 0; i < bullet.crowd.size(); ++i) {
      btTransform pose = bullet.crowd[i]->getWorldTransform();
      int kind = static_cast<int>(rng() % 8);
      if (kind == 0) continue;  // not handed over this step
      if (kind <= 3) pose.getOrigin() += btVector3(unit(rng), 0, unit(rng)) * 0.03f;
      if (kind == 4) pose.getOrigin() += btVector3(unit(rng), unit(rng) / 4, unit(rng)) * 0.4f;
      if (kind == 5) pose.setOrigin(btVector3(unit(rng) * 2, 0.5f, unit(rng) * 2));
      if (kind == 6) pose.setRotation(btQuaternion(btVector3(0, 1, 0), unit(rng) * 3));
      // kind 7: handed over where it already is
      bullet.crowd[i]->setWorldTransform(pose);
      mover.crowd[i]->setWorldTransform(pose);
      bullet.world.updateSingleAabb(bullet.crowd[i].get());
      moves.Move(*mover.crowd[i], mover.DynamicHandles());
    }
    bullet.world.stepSimulation(1.0f / 50, 0);
    mover.world.stepSimulation(1.0f / 50, 0);

    const btBroadphasePairArray& a = bullet.world.getPairCache()->getOverlappingPairArray();
    const btBroadphasePairArray& b = mover.world.getPairCache()->getOverlappingPairArray();
    ASSERT_EQ(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
      ASSERT_EQ(a[i].m_pProxy0->m_uniqueId, b[i].m_pProxy0->m_uniqueId) << "pair " << i;
      ASSERT_EQ(a[i].m_pProxy1->m_uniqueId, b[i].m_pProxy1->m_uniqueId) << "pair " << i;
    }
    ASSERT_EQ(bullet.broadphase.m_cid, mover.broadphase.m_cid);
    for (std::size_t i = 0; i < bullet.bodies.size(); ++i) {
      const btTransform& pa = bullet.bodies[i]->getWorldTransform();
      const btTransform& pb = mover.bodies[i]->getWorldTransform();
      ASSERT_TRUE(pa.getOrigin() == pb.getOrigin() && pa.getBasis() == pb.getBasis())
          << "body " << i;
    }
  }
  // The run did what it is for: bodies among the crowd, with pairs to keep and clean up.
  EXPECT_GT(bullet.world.getPairCache()->getNumOverlappingPairs(), 3);
}

}  // namespace
}  // namespace hf::physics::detail
