// Which colliders are inside which triggers, found after every physics step, and the
// entries and exits since the step before. A pair that stops touching for any reason
// (moved apart, a collider disabled or its object deactivated) ends with one exit;
// handles to destroyed colliders read as none, so their exits are dropped.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace hf::physics {
class Collider;
}

namespace hf::physics::detail {

class WorldImpl;
struct ColliderProxy;

class TriggerTracker {
 public:
  struct Event {
    bool enter = false;
    engine::Ref<Collider> a;  // the trigger (for two triggers, either)
    engine::Ref<Collider> b;
  };

  // Exits first, then entries, each in a fixed order of the pairs.
  std::vector<Event> Update(WorldImpl& world);
  std::size_t pairCount() const { return touching_.size(); }

 private:
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  struct Pair {
    engine::Ref<Collider> a;
    engine::Ref<Collider> b;
  };
  std::map<Key, Pair> touching_;
  // Scratch of Update, kept for their capacity: the triggers in the world, and the
  // controllers and colliders of bodies.
  std::vector<ColliderProxy*> triggers_;
  std::vector<ColliderProxy*> movers_;
};

}  // namespace hf::physics::detail
