// Definitions read from scene and template files, checked once when the file is read.
//
// An object: {"id", "name", "tag", "layer", "active", "position", "rotation" (Euler
// degrees or a quaternion), "scale", "components": [{"type", "enabled", "fields"}],
// "children": [...]}. A template instance: {"template": "Name", "id", placement and
// "name"/"tag"/"layer"/"active" overrides, "fields": {"ComponentType": {...}},
// "children": [...extra children]}.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/Types.h"

namespace hf::engine {

struct TypeInfo;
class Template;

struct ComponentDef {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  nlohmann::json fields = nlohmann::json::object();
  std::string path;
};

// Field values for a component of a template instance's root.
struct FieldOverride {
  const TypeInfo* type = nullptr;
  nlohmann::json fields;
  std::string path;
};

struct ObjectDef {
  std::string path;  // where in its file, for messages
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> tag;
  std::optional<int> layer;
  std::optional<bool> active;
  std::optional<Vector3> position;
  std::optional<Quaternion> rotation;
  std::optional<Vector3> scale;
  std::vector<ComponentDef> components;
  std::vector<ObjectDef> children;
  const Template* instanceOf = nullptr;
  std::vector<FieldOverride> overrides;
};

// A template ("prefab"): an object tree that can be built any number of times.
class Template {
 public:
  std::string name;
  std::string file;
  ObjectDef root;
};

struct SceneDef {
  std::string name;
  std::string file;
  std::vector<ObjectDef> objects;
};

}  // namespace hf::engine
