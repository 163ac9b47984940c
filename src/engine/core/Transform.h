// Position, rotation and scale of a GameObject, relative to its parent. World values are
// derived from the parent chain and cached until something above changes.
#pragma once

#include <string_view>
#include <vector>

#include "engine/math/Types.h"

namespace hf::engine {

class GameObject;
class TransformWatcher;

enum class Space { World, Self };

class Transform {
 public:
  explicit Transform(GameObject& owner) : gameObject_(owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;
  ~Transform();

  GameObject& gameObject() const { return gameObject_; }

  // Local placement.
  const Vector3& localPosition() const { return localPosition_; }
  const Quaternion& localRotation() const { return localRotation_; }
  const Vector3& localScale() const { return localScale_; }
  void SetLocalPosition(const Vector3& p);
  void SetLocalRotation(const Quaternion& q);
  void SetLocalScale(const Vector3& s);
  Vector3 localEulerAngles() const;
  void SetLocalEulerAngles(const Vector3& degrees);

  // World placement.
  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 lossyScale() const;
  void SetPosition(const Vector3& p);
  void SetRotation(const Quaternion& q);
  void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
  Vector3 eulerAngles() const;
  void SetEulerAngles(const Vector3& degrees);

  Vector3 forward() const;
  Vector3 right() const;
  Vector3 up() const;

  Vector3 TransformDirection(const Vector3& d) const;
  Vector3 InverseTransformDirection(const Vector3& d) const;
  Vector3 TransformPoint(const Vector3& p) const;
  Vector3 InverseTransformPoint(const Vector3& p) const;
  Vector3 TransformVector(const Vector3& v) const;
  Matrix4 localToWorldMatrix() const;
  Matrix4 worldToLocalMatrix() const;

  void Translate(const Vector3& delta, Space space = Space::Self);
  void Rotate(const Vector3& eulerDegrees, Space space = Space::Self);
  // Turns about a world axis through a world point.
  void RotateAround(const Vector3& point, const Vector3& axis, float degrees);
  void LookAt(const Vector3& worldTarget, const Vector3& worldUp = vec3::Up);

  // Hierarchy.
  Transform* parent() const { return parent_; }
  Transform& root();
  // Re-parents; with worldPositionStays the world placement is kept, else the local one.
  // Refuses (returns false) a parent that is this transform or one of its descendants.
  bool SetParent(Transform* newParent, bool worldPositionStays = true);
  std::size_t childCount() const { return children_.size(); }
  Transform* GetChild(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  const std::vector<Transform*>& children() const { return children_; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform& ancestor) const;  // true for itself too
  // Finds a descendant by name, or by a path of names separated by '/'.
  Transform* Find(std::string_view path) const;

  // From the moment it is added, a watcher hears of every change of this transform's
  // world placement, its own or an ancestor's, at least once before that placement is
  // next read. It stays watching until removed, which it must be before it goes away.
  void AddWatcher(TransformWatcher& w);
  void RemoveWatcher(TransformWatcher& w);

 private:
  void MarkDirty();
  void MarkSubtreeDirty();
  void NotifyWatchers();
  void UpdateCache() const;
  void LinkClean() const;
  void UnlinkClean() const;

  GameObject& gameObject_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  TransformWatcher* watchers_ = nullptr;
  Vector3 localPosition_{0, 0, 0};
  Quaternion localRotation_{1, 0, 0, 0};
  Vector3 localScale_{1, 1, 1};

  // World placement as position, rotation and scale: composing those is far cheaper than
  // 4x4 matrices, at the price of ignoring the shear a rotated child of a non-uniformly
  // scaled parent would have.
  mutable bool dirty_ = true;
  // The clean children, linked through themselves: a node that goes dirty dirties only
  // these, without looking at the children that are dirty already. A clean node with a
  // parent is always in its parent's list, and a dirty node has no clean children.
  mutable Transform* firstCleanChild_ = nullptr;
  mutable Transform* prevClean_ = nullptr;
  mutable Transform* nextClean_ = nullptr;
  mutable Vector3 worldPosition_{0, 0, 0};
  mutable Quaternion worldRotation_{1, 0, 0, 0};
  mutable Vector3 worldScale_{1, 1, 1};
};

}  // namespace hf::engine
