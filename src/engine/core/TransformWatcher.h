// Something that mirrors transforms elsewhere (the physics world's copies of colliders)
// and wants to hear when one may have moved, instead of looking at all of them.
#pragma once

namespace hf::engine {

class Transform;

class TransformWatcher {
 public:
  TransformWatcher() = default;
  TransformWatcher(const TransformWatcher&) = delete;
  TransformWatcher& operator=(const TransformWatcher&) = delete;

  // The world placement of the watched transform may have changed: it or an ancestor was
  // moved, turned, scaled or re-parented. Called from inside the change, so it only
  // takes note; it must not touch transforms.
  virtual void TransformMoved() = 0;

 protected:
  ~TransformWatcher() = default;

 private:
  friend class Transform;
  TransformWatcher* nextWatcher_ = nullptr;  // the watchers of one transform form a list
};

}  // namespace hf::engine
