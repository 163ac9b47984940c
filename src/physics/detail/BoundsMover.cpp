#include "physics/detail/BoundsMover.h"

namespace hf::physics::detail {

namespace {

// What Bullet's broadphase does with each pair its walk finds.
struct OfferPairs final : btDbvt::ICollide {
  explicit OfferPairs(btDbvtBroadphase& b) : broadphase(b) {}
  void Process(const btDbvtNode* a, const btDbvtNode* b) override {
    if (a == b) return;
    broadphase.m_paircache->addOverlappingPair(static_cast<btDbvtProxy*>(a->data),
                                               static_cast<btDbvtProxy*>(b->data));
    ++broadphase.m_newpairs;
  }
  btDbvtBroadphase& broadphase;
};

bool SameVolume(const btDbvtVolume& a, const btDbvtVolume& b) {
  return a.Mins() == b.Mins() && a.Maxs() == b.Maxs();
}

}  // namespace

void BoundsMover::Move(btCollisionObject& o, const std::vector<btBroadphaseProxy*>& dynamicBodies) {
  auto* proxy = static_cast<btDbvtProxy*>(o.getBroadphaseHandle());
  if (!proxy) {
    world_.updateSingleAabb(&o);
    return;
  }
  const btDbvtNode* oldLeaf = proxy->leaf;
  const btDbvtVolume oldVolume = oldLeaf->volume;
  const int oldStage = proxy->stage;
  const int pairsBefore = broadphase_.m_paircache->getNumOverlappingPairs();

  broadphase_.m_deferedcollide = true;  // the trees are updated, the walk left out
  world_.updateSingleAabb(&o);
  broadphase_.m_deferedcollide = false;

  // Bullet walks when the object comes from the tree of resting objects or its tree
  // gave it new bounds; both show in its leaf.
  bool walks = oldStage == btDbvtBroadphase::STAGECOUNT || proxy->leaf != oldLeaf ||
               !SameVolume(proxy->leaf->volume, oldVolume);
  if (!walks) return;

  const btDbvtVolume& volume = proxy->leaf->volume;
  btBroadphaseProxy* met = nullptr;
  int bodiesMet = 0;
  for (btBroadphaseProxy* body : dynamicBodies) {
    if (Intersect(static_cast<btDbvtProxy*>(body)->leaf->volume, volume)) {
      met = body;
      ++bodiesMet;
    }
  }
  if (bodiesMet > 1) {
    OfferPairs offer(broadphase_);
    broadphase_.m_sets[1].collideTTpersistentStack(broadphase_.m_sets[1].m_root, proxy->leaf,
                                                   offer);
    broadphase_.m_sets[0].collideTTpersistentStack(broadphase_.m_sets[0].m_root, proxy->leaf,
                                                   offer);
    return;
  }
  // Bullet's count of new pairs only sets how many cached pairs its clean-up checks:
  // max(new pairs, a tenth of them), and never more than all. Once the count reaches the
  // pairs cached, every pair is checked whatever more it would have counted, and it
  // stays so, since each later pair is counted as it is added: counting stops there.
  const int needed = pairsBefore + (met ? 1 : 0) - broadphase_.m_newpairs;
  if (needed > 0) {
    int meetings = CountMeeting(broadphase_.m_sets[1], proxy->leaf, needed);
    if (meetings < needed) {
      meetings += CountMeeting(broadphase_.m_sets[0], proxy->leaf, needed - meetings);
    }
    broadphase_.m_newpairs += meetings;
  }
  if (met) broadphase_.m_paircache->addOverlappingPair(met, proxy);
}

int BoundsMover::CountMeeting(const btDbvt& tree, const btDbvtNode* leaf, int cap) {
  int count = 0;
  if (!tree.m_root) return 0;
  stack_.clear();
  stack_.push_back(tree.m_root);
  while (!stack_.empty() && count < cap) {
    const btDbvtNode* node = stack_.back();
    stack_.pop_back();
    if (node == leaf || !Intersect(node->volume, leaf->volume)) continue;
    if (node->isinternal()) {
      stack_.push_back(node->childs[0]);
      stack_.push_back(node->childs[1]);
    } else {
      ++count;
    }
  }
  return count;
}

}  // namespace hf::physics::detail
