// Moving an object's bounds in Bullet's broadphase for an object that is not a dynamic
// body, with the same outcome as btCollisionWorld::updateSingleAabb but a cheaper search
// for new pairs.
//
// When an object leaves the bounds its tree keeps for it, Bullet walks both of its trees
// for every object those bounds meet and offers each pair to the pair filter. The filter
// keeps only pairs with a dynamic body, and there are few of those, but the walk meets
// every collider of a crowd of remote players. The mover lets Bullet update its trees
// without the walk, then offers the filter the pair with the one dynamic body the new
// bounds meet, if any, and counts the other meetings only as far as Bullet's clean-up of
// the pair cache can tell them apart. Where the bounds meet more than one dynamic body,
// the order of the new pairs matters, and Bullet's own walk is run.
#pragma once

#include <vector>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <btBulletCollisionCommon.h>

namespace hf::physics::detail {

class BoundsMover {
 public:
  BoundsMover(btCollisionWorld& world, btDbvtBroadphase& broadphase)
      : world_(world), broadphase_(broadphase) {}

  // `dynamicBodies` are the broadphase handles of every dynamic body in the world; `o`
  // is none of them.
  void Move(btCollisionObject& o, const std::vector<btBroadphaseProxy*>& dynamicBodies);

 private:
  // The leaves of `tree` whose bounds meet `leaf`'s, `leaf` itself aside, counted up to `cap`.
  int CountMeeting(const btDbvt& tree, const btDbvtNode* leaf, int cap);

  btCollisionWorld& world_;
  btDbvtBroadphase& broadphase_;
  std::vector<const btDbvtNode*> stack_;
};

}  // namespace hf::physics::detail
