/*
 * Hands out table slots to objects, reusing the most recently freed one first, and raises a slot's
 * generation on removal so that older ids stop matching.
 */
#include "engine/core/Object.h"

namespace hf::engine {

ObjectId ObjectTable::Add(Object* object) {
  std::uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({});
  }
  Slot& s = slots_[index];
  s.object = object;
  object->table_ = this;
  object->id_ = {index, s.generation};
  return object->id_;
}

void ObjectTable::Remove(Object* object) {
  ObjectId id = object->id_;
  if (object->table_ != this || Get(id) != object) return;
  Slot& s = slots_[id.index];
  s.object = nullptr;
  // Wrapping past the largest value skips 0, which a default id carries.
  if (++s.generation == 0) s.generation = 1;
  free_.push_back(id.index);
}

}  // namespace hf::engine
