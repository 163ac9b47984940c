/*
 * Turns a JSON object definition into an ObjectDef tree. ParseObjectDef checks the keys, reads the
 * simple values, then follows either the template branch, which records field overrides by
 * component type, or the components branch, and finally recurses into the children with the same
 * context. Most problems are recorded with their path and parsing goes on, so one run can report
 * many; the result tells whether the object and its children were all accepted. Field values stay
 * raw JSON here: only their names are checked.
 */
#include "engine/data/DefParser.h"

#include <cmath>

#include "engine/data/FieldCodec.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeRegistry.h"
#include "engine/math/MathUtil.h"

namespace hf::engine {

namespace {

// Accepts exactly n or alt numbers, so a caller with one valid length passes it twice, and out
// must have room for the larger. After a failure out may be partly written, so it is only to be
// used when this returns true.
bool ReadVec(const Json& j, float* out, std::size_t n, std::size_t alt, const std::string& path,
             DefParseContext& ctx, std::size_t* got = nullptr) {
  if (!j.is_array() || (j.size() != n && j.size() != alt)) {
    ctx.Fail(path, "expected a list of " + std::to_string(n) + " numbers");
    return false;
  }
  for (std::size_t i = 0; i < j.size(); ++i) {
    // Tested as a float, because a number such as 1e300 is finite as a double but too large for a
    // float.
    if (!j[i].is_number() || !std::isfinite(j[i].get<float>())) {
      ctx.Fail(path + "/" + std::to_string(i), "expected a finite number");
      return false;
    }
    out[i] = j[i].get<float>();
  }
  if (got) *got = j.size();
  return true;
}

// Goes through all the names even after a bad one, so that each unknown field gets its own
// message.
bool CheckFieldNames(const TypeInfo& type, const Json& fields, const std::string& path,
                     DefParseContext& ctx) {
  if (!fields.is_object()) {
    ctx.Fail(path, "expected an object of fields");
    return false;
  }
  bool ok = true;
  for (auto& [key, value] : fields.items()) {
    if (!type.FindField(key)) {
      ctx.Fail(path + "/" + key, "unknown field '" + key + "' of " + type.name);
      ok = false;
    }
  }
  return ok;
}

// Bad keys or a bad "enabled" are noted and parsing goes on, but without a known type it stops,
// since the field names could not be checked. After a failure out may be half filled; the caller
// drops it.
bool ParseComponent(const Json& j, const std::string& path, ComponentDef& out, DefParseContext& ctx) {
  if (!j.is_object()) {
    ctx.Fail(path, "expected a component object");
    return false;
  }
  bool ok = true;
  for (auto& [key, value] : j.items()) {
    if (key != "type" && key != "enabled" && key != "fields") {
      ctx.Fail(path + "/" + key, "unknown key '" + key + "' in a component");
      ok = false;
    }
  }
  if (!j.contains("type") || !j["type"].is_string()) {
    ctx.Fail(path, "a component needs a \"type\" name");
    return false;
  }
  std::string type = j["type"].get<std::string>();
  const TypeInfo* info = ctx.registry.Find(type);
  // A name may be registered for another kind of type, and a component type without makeComponent
  // cannot be created; both are reported as unknown.
  if (!info || info->kind != TypeInfo::Kind::Component || !info->makeComponent) {
    ctx.Fail(path + "/type", "unknown component type '" + type + "'");
    return false;
  }
  out.type = info;
  out.path = path;
  if (j.contains("enabled")) {
    if (!j["enabled"].is_boolean()) {
      ctx.Fail(path + "/enabled", "expected true or false");
      ok = false;
    } else {
      out.enabled = j["enabled"].get<bool>();
    }
  }
  if (j.contains("fields")) {
    out.fields = j["fields"];
    // The call stands before the && so that field names are checked even when ok is already false.
    ok = CheckFieldNames(*info, out.fields, path + "/fields", ctx) && ok;
  }
  return ok;
}

// Looks at the root object only, never at children. An instance is searched through its overrides,
// then along the chain of templates it is built on, then its own components. IsA lets a base type
// match a component derived from it.
bool HasComponentOf(const ObjectDef& d, const TypeInfo& type) {
  if (d.instanceOf) {
    for (auto& o : d.overrides) {
      if (o.type->IsA(type)) return true;
    }
    if (HasComponentOf(d.instanceOf->root, type)) return true;
  }
  for (auto& c : d.components) {
    if (c.type->IsA(type)) return true;
  }
  return false;
}

}  // namespace

bool ParseObjectDef(const Json& j, const std::string& path, ObjectDef& out, DefParseContext& ctx) {
  out.path = path;
  if (!j.is_object()) {
    ctx.Fail(path, "expected an object definition");
    return false;
  }
  bool ok = true;
  static const std::set<std::string> kKeys = {"id",       "name",  "tag",        "layer",
                                              "active",   "position", "rotation", "scale",
                                              "components", "children", "template", "fields"};
  for (auto& [key, value] : j.items()) {
    if (!kKeys.count(key)) {
      ctx.Fail(path + "/" + key, "unknown key '" + key + "' in an object");
      ok = false;
    }
  }
  // Clears the shared ok on a wrong type, while an absent key is no error and leaves the optional
  // as it was.
  auto readString = [&](const char* key, std::optional<std::string>& dst) {
    if (!j.contains(key)) return;
    if (!j[key].is_string()) {
      ctx.Fail(path + "/" + key, "expected a string");
      ok = false;
      return;
    }
    dst = j[key].get<std::string>();
  };
  readString("name", out.name);
  readString("tag", out.tag);
  if (j.contains("id")) {
    if (!j["id"].is_string() || j["id"].get<std::string>().empty()) {
      ctx.Fail(path + "/id", "expected a non-empty string");
      ok = false;
    } else {
      out.id = j["id"].get<std::string>();
      // The set lives in the context that is passed down to children, so ids must differ across
      // the whole tree, not just among siblings.
      if (!ctx.ids.insert(out.id).second) {
        ctx.Fail(path + "/id", "the id '" + out.id + "' is used twice in this file");
        ok = false;
      }
    }
  }
  if (j.contains("layer")) {
    const Json& l = j["layer"];
    // The type test comes first because get<int> throws on a value that is not a number; 3.0 is
    // stored as a float and is refused.
    if (!l.is_number_integer() || l.get<int>() < 0 || l.get<int>() > 31) {
      ctx.Fail(path + "/layer", "expected a layer number from 0 to 31");
      ok = false;
    } else {
      out.layer = l.get<int>();
    }
  }
  if (j.contains("active")) {
    if (!j["active"].is_boolean()) {
      ctx.Fail(path + "/active", "expected true or false");
      ok = false;
    } else {
      out.active = j["active"].get<bool>();
    }
  }
  if (j.contains("position")) {
    Vector3 v;
    if (ReadVec(j["position"], &v.x, 3, 3, path + "/position", ctx)) out.position = v; else ok = false;
  }
  if (j.contains("scale")) {
    Vector3 v;
    if (ReadVec(j["scale"], &v.x, 3, 3, path + "/scale", ctx)) out.scale = v; else ok = false;
  }
  if (j.contains("rotation")) {
    float v[4] = {0, 0, 0, 1};
    std::size_t n = 0;
    // Three numbers are Euler degrees, four are a quaternion; n tells which was found.
    if (ReadVec(j["rotation"], v, 3, 4, path + "/rotation", ctx, &n)) {
      if (n == 3) {
        out.rotation = math::Euler(Vector3(v[0], v[1], v[2]));
      } else {
        // The file puts w last but the constructor takes it first: [0, 0, 0, 1] becomes
        // Quaternion(1, 0, 0, 0), no rotation.
        Quaternion q(v[3], v[0], v[1], v[2]);
        // A length near zero cannot be normalized. Other lengths are accepted and scaled to 1, so
        // [0, 0, 0, 2] also means no rotation.
        if (glm::length(q) < 1e-6f) {
          ctx.Fail(path + "/rotation", "a rotation must not be the zero quaternion");
          ok = false;
        } else {
          out.rotation = glm::normalize(q);
        }
      }
    } else {
      ok = false;
    }
  }

  if (j.contains("template")) {
    if (!j["template"].is_string()) {
      ctx.Fail(path + "/template", "expected a template name");
      return false;
    }
    std::string name = j["template"].get<std::string>();
    // Passing the error list lets problems met while loading the template appear beside those of
    // this file.
    out.instanceOf = ctx.resources.LoadTemplate(name, &ctx.errors);
    if (!out.instanceOf) {
      // Returns at once, without reading the children, since overrides cannot be checked without
      // the template.
      ctx.Fail(path + "/template", "reference to a missing template '" + name + "'");
      return false;
    }
    if (j.contains("components")) {
      ctx.Fail(path + "/components", "a template instance takes \"fields\", not \"components\"");
      ok = false;
    }
    if (j.contains("fields")) {
      const Json& f = j["fields"];
      if (!f.is_object()) {
        ctx.Fail(path + "/fields", "expected {\"ComponentType\": {fields}}");
        ok = false;
      } else {
        // A bad entry is reported and skipped, and the remaining ones are still checked.
        for (auto& [typeName, fields] : f.items()) {
          std::string p = path + "/fields/" + typeName;
          const TypeInfo* info = ctx.registry.Find(typeName);
          if (!info || info->kind != TypeInfo::Kind::Component) {
            ctx.Fail(p, "unknown component type '" + typeName + "'");
            ok = false;
            continue;
          }
          // An override must find a component on the template's root, otherwise its fields would
          // have nothing to apply to.
          if (!HasComponentOf(out.instanceOf->root, *info)) {
            ctx.Fail(p, "template '" + out.instanceOf->name + "' has no " + typeName + " on its root");
            ok = false;
            continue;
          }
          if (!CheckFieldNames(*info, fields, p, ctx)) {
            ok = false;
            continue;
          }
          out.overrides.push_back({info, fields, p});
        }
      }
    }
  } else {
    if (j.contains("fields")) {
      ctx.Fail(path + "/fields", "\"fields\" belongs to components or template instances");
      ok = false;
    }
    if (j.contains("components")) {
      const Json& cs = j["components"];
      if (!cs.is_array()) {
        ctx.Fail(path + "/components", "expected a list of components");
        ok = false;
      } else {
        for (std::size_t i = 0; i < cs.size(); ++i) {
          // Made anew for each entry, so nothing carries over from the one before. Rejected
          // entries are left out, but the path keeps the position in the JSON list.
          ComponentDef cd;
          if (ParseComponent(cs[i], path + "/components/" + std::to_string(i), cd, ctx)) {
            out.components.push_back(std::move(cd));
          } else {
            ok = false;
          }
        }
      }
    }
  }

  // Allowed for plain objects and template instances alike.
  if (j.contains("children")) {
    const Json& ch = j["children"];
    if (!ch.is_array()) {
      ctx.Fail(path + "/children", "expected a list of objects");
      ok = false;
    } else {
      for (std::size_t i = 0; i < ch.size(); ++i) {
        ObjectDef child;
        if (ParseObjectDef(ch[i], path + "/children/" + std::to_string(i), child, ctx)) {
          out.children.push_back(std::move(child));
        } else {
          ok = false;
        }
      }
    }
  }
  return ok;
}

}  // namespace hf::engine
