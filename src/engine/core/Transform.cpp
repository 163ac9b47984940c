/*
 * Keeps a tree of placements in which a change marks nodes dirty at once, while world values are
 * worked out only when read. Filling a node's cache first fills its ancestors', so a clean node
 * has clean ancestors, and links the node into its parent's list of clean children. A change
 * follows those lists downward, emptying them and telling the watchers on the way. World setters
 * convert to local values and go through the local setters, so they share the equality test and
 * the marking.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/GameObject.h"
#include "engine/core/TransformWatcher.h"
#include "engine/math/MathUtil.h"

namespace hf::engine {

Transform::~Transform() {
  // The owner detaches children before destruction; this only unlinks from the parent.
  if (parent_) {
    // A dirty node is in no list and has null links, so unlinking it would clear the parent's list
    // head and lose its clean children.
    if (!dirty_) UnlinkClean();
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  for (Transform* c : children_) {
    c->parent_ = nullptr;
    c->prevClean_ = c->nextClean_ = nullptr;
  }
}

void Transform::LinkClean() const {
  nextClean_ = parent_->firstCleanChild_;
  prevClean_ = nullptr;
  if (nextClean_) nextClean_->prevClean_ = const_cast<Transform*>(this);
  parent_->firstCleanChild_ = const_cast<Transform*>(this);
}

void Transform::UnlinkClean() const {
  if (prevClean_) {
    prevClean_->nextClean_ = nextClean_;
  } else {
    parent_->firstCleanChild_ = nextClean_;
  }
  if (nextClean_) nextClean_->prevClean_ = prevClean_;
  prevClean_ = nextClean_ = nullptr;
}

void Transform::MarkDirty() {
  // Roots are read without being cleaned, so a watched root can move, be read and move again while
  // still dirty; the repeated notice covers that second move.
  if (dirty_) {
    // Its descendants are dirty already, and were told when they became so.
    NotifyWatchers();
    return;
  }
  if (parent_) UnlinkClean();
  MarkSubtreeDirty();
}

void Transform::MarkSubtreeDirty() {
  // Only the clean children are walked: a dirty node always has dirty descendants.
  // Reading a placement cleans the node and its ancestors first, so a node not reached
  // has not been read since it was last told.
  dirty_ = true;
  NotifyWatchers();
  Transform* c = firstCleanChild_;
  firstCleanChild_ = nullptr;
  while (c) {
    Transform* next = c->nextClean_;
    c->prevClean_ = c->nextClean_ = nullptr;
    c->MarkSubtreeDirty();
    c = next;
  }
}

void Transform::NotifyWatchers() {
  // The next link is read after the call, so a watcher must stay in the list while TransformMoved
  // runs.
  for (TransformWatcher* w = watchers_; w; w = w->nextWatcher_) w->TransformMoved();
}

// The link lives in the watcher, so it can be in one list at a time; adding the current head again
// would link it to itself.
void Transform::AddWatcher(TransformWatcher& w) {
  UpdateCache();  // clean, so that the next change reaches it
  w.nextWatcher_ = watchers_;
  watchers_ = &w;
}

void Transform::RemoveWatcher(TransformWatcher& w) {
  for (TransformWatcher** at = &watchers_; *at; at = &(*at)->nextWatcher_) {
    if (*at == &w) {
      *at = w.nextWatcher_;
      w.nextWatcher_ = nullptr;
      return;
    }
  }
}

void Transform::UpdateCache() const {
  if (!dirty_) return;
  if (parent_) {
    // The parent must be current first. With an unrotated parent at (10, 0, 0) of scale 2, a local
    // position of (1, 0, 0) becomes (12, 0, 0).
    parent_->UpdateCache();
    worldPosition_ = parent_->worldPosition_ +
                     parent_->worldRotation_ * (parent_->worldScale_ * localPosition_);
    worldRotation_ = parent_->worldRotation_ * localRotation_;
    worldScale_ = parent_->worldScale_ * localScale_;
  } else {
    worldPosition_ = localPosition_;
    worldRotation_ = localRotation_;
    worldScale_ = localScale_;
  }
  dirty_ = false;
  if (parent_) LinkClean();
}

// Writing the value a transform already has changes nothing, so it dirties nothing:
// objects set to the same pose every frame cost no cache or physics updates.
void Transform::SetLocalPosition(const Vector3& p) {
  if (p == localPosition_) return;
  localPosition_ = p;
  MarkDirty();
}
void Transform::SetLocalRotation(const Quaternion& q) {
  // The comparison needs the normalised value, since that is what is stored. The negated
  // quaternion means the same rotation but still counts as a change.
  Quaternion n = glm::normalize(q);
  if (n == localRotation_) return;
  localRotation_ = n;
  MarkDirty();
}
void Transform::SetLocalScale(const Vector3& s) {
  if (s == localScale_) return;
  localScale_ = s;
  MarkDirty();
}
Vector3 Transform::localEulerAngles() const { return math::EulerAngles(localRotation_); }
void Transform::SetLocalEulerAngles(const Vector3& d) { SetLocalRotation(math::Euler(d)); }

Vector3 Transform::position() const {
  if (!parent_) return localPosition_;
  UpdateCache();
  return worldPosition_;
}

Quaternion Transform::rotation() const {
  if (!parent_) return localRotation_;
  UpdateCache();
  return worldRotation_;
}

Vector3 Transform::lossyScale() const {
  if (!parent_) return localScale_;
  UpdateCache();
  return worldScale_;
}

void Transform::SetPosition(const Vector3& p) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

void Transform::SetRotation(const Quaternion& q) {
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
  SetPosition(p);
  SetRotation(q);
}

Vector3 Transform::eulerAngles() const { return math::EulerAngles(rotation()); }
void Transform::SetEulerAngles(const Vector3& d) { SetRotation(math::Euler(d)); }

Vector3 Transform::forward() const { return rotation() * vec3::Forward; }
Vector3 Transform::right() const { return rotation() * vec3::Right; }
Vector3 Transform::up() const { return rotation() * vec3::Up; }

Vector3 Transform::TransformDirection(const Vector3& d) const { return rotation() * d; }
Vector3 Transform::InverseTransformDirection(const Vector3& d) const {
  return glm::inverse(rotation()) * d;
}
Vector3 Transform::TransformPoint(const Vector3& p) const {
  UpdateCache();
  return worldPosition_ + worldRotation_ * (worldScale_ * p);
}

namespace {
float SafeDivide(float v, float by) { return by != 0 ? v / by : 0.0f; }
}  // namespace

// Undoes TransformPoint in reverse order: offset, rotation, then scale. An axis scaled to 0 has no
// inverse and yields 0, so SetPosition under such a parent stores 0 for that axis.
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
  UpdateCache();
  Vector3 unrotated = glm::inverse(worldRotation_) * (p - worldPosition_);
  return {SafeDivide(unrotated.x, worldScale_.x), SafeDivide(unrotated.y, worldScale_.y),
          SafeDivide(unrotated.z, worldScale_.z)};
}
Vector3 Transform::TransformVector(const Vector3& v) const {
  UpdateCache();
  return worldRotation_ * (worldScale_ * v);
}

Matrix4 Transform::localToWorldMatrix() const {
  UpdateCache();
  return glm::translate(Matrix4(1.0f), worldPosition_) * glm::mat4_cast(worldRotation_) *
         glm::scale(Matrix4(1.0f), worldScale_);
}
Matrix4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

void Transform::Translate(const Vector3& delta, Space space) {
  // Self turns the delta by this rotation but does not scale it.
  SetPosition(position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(const Vector3& eulerDegrees, Space space) {
  Quaternion q = math::Euler(eulerDegrees);
  if (space == Space::Self) {
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    SetLocalRotation(localRotation_ * q);
  } else {
    SetRotation(q * rotation());
  }
}

void Transform::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
  Quaternion q = math::AngleAxis(degrees, axis);
  Vector3 pos = position();
  SetPosition(point + q * (pos - point));
  SetRotation(q * rotation());
}

void Transform::LookAt(const Vector3& target, const Vector3& worldUp) {
  Vector3 d = target - position();
  if (math::Length(d) < math::kEpsilon) return;
  SetRotation(math::LookRotation(d, worldUp));
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

bool Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return true;
  // A cycle would make the walks up the parent chain, such as UpdateCache and root, run without
  // end.
  if (newParent && newParent->IsChildOf(*this)) return false;
  Vector3 wp{0};
  Quaternion wr = IdentityRotation();
  Vector3 ws{1};
  // Read while the old parent is still linked. These reads can clean the node, so the dirty test
  // below has to come after them.
  if (worldPositionStays) {
    wp = position();
    wr = rotation();
    ws = lossyScale();
  }
  if (parent_) {
    if (!dirty_) UnlinkClean();
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = newParent;
  if (parent_) parent_->children_.push_back(this);
  // Dirty, out of every clean list; its watchers are told even if it was dirty already.
  MarkSubtreeDirty();
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    // Local scale is world scale over parent scale: 3 under a parent of 2 stores 1.5. An axis
    // where the parent has 0 keeps the world value instead.
    Vector3 ps = parent_ ? parent_->lossyScale() : Vector3(1);
    SetLocalScale(Vector3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                          ps.z != 0 ? ws.z / ps.z : ws.z));
  }
  gameObject_.OnParentChanged();
  return true;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& sib = parent_->children_;
  return static_cast<int>(std::find(sib.begin(), sib.end(), this) - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  // The node is already out, so the index counts the others: moving A to 2 in A B C D gives B C A
  // D.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

bool Transform::IsChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent_) {
    if (t == &ancestor) return true;
  }
  return false;
}

// Each name is matched against direct children only. For "arm/hand", a first "arm" without a
// "hand" does not end the search, as later siblings of that name are tried too.
Transform* Transform::Find(std::string_view path) const {
  std::string_view head = path;
  std::string_view rest;
  if (auto slash = path.find('/'); slash != std::string_view::npos) {
    head = path.substr(0, slash);
    rest = path.substr(slash + 1);
  }
  for (Transform* c : children_) {
    if (c->gameObject_.name() == head) {
      if (rest.empty()) return c;
      if (Transform* found = c->Find(rest)) return found;
    }
  }
  return nullptr;
}

}  // namespace hf::engine
