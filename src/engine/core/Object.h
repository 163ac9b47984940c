// Generation-checked handles: anything an App creates (objects, components) lives in
// the App's object table, and a Ref to it reads as none once it has been destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace hf::engine {

class ObjectTable;

struct ObjectId {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;  // 0 is never handed out: a default id is none
  friend bool operator==(const ObjectId&, const ObjectId&) = default;
};

// Base of everything that can be referred to through a Ref.
class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  ObjectId id() const { return id_; }
  const ObjectTable* table() const { return table_; }

 private:
  friend class ObjectTable;
  ObjectTable* table_ = nullptr;
  ObjectId id_;
};

class ObjectTable {
 public:
  ObjectId Add(Object* object);
  // The object reads as none from now on; its memory is the owner's business.
  void Remove(Object* object);
  Object* Get(ObjectId id) const {
    if (id.index >= slots_.size()) return nullptr;
    const Slot& s = slots_[id.index];
    return s.generation == id.generation ? s.object : nullptr;
  }
  std::size_t live() const { return slots_.size() - free_.size(); }

 private:
  struct Slot {
    Object* object = nullptr;
    std::uint32_t generation = 1;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

// Weak, generation-checked reference. Cheap to copy; reads as none after destruction.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) {  // NOLINT: implicit by design, like a pointer
    if (object) {
      table_ = object->table();
      id_ = object->id();
    }
  }
  template <class U>
    requires std::is_convertible_v<U*, T*>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.Get())) {}

  T* Get() const {
    if (!table_) return nullptr;
    return static_cast<T*>(table_->Get(id_));
  }
  T* operator->() const { return Get(); }
  T& operator*() const { return *Get(); }
  explicit operator bool() const { return Get() != nullptr; }
  bool operator==(const Ref& o) const { return Get() == o.Get(); }
  bool operator==(const T* p) const { return Get() == p; }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }
  void Reset() { *this = Ref(); }

 private:
  const ObjectTable* table_ = nullptr;
  ObjectId id_;
};

}  // namespace hf::engine
