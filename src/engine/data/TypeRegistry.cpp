/*
 * Describes types at run time and uses the descriptions to fill objects from JSON and to call
 * methods by name. TypeRegistry maps names and C++ types to TypeInfo entries, whose lookups search
 * a type and then its bases. ReadFields matches each JSON key to a field and hands the value to
 * that field's reader; FieldReader carries the path and error list, resolves references, and comes
 * back to ReadFields for nested structs. SendMessage uses the same descriptions to call a method
 * on an object's components.
 */
#include "engine/data/TypeRegistry.h"

#include "engine/core/App.h"
#include "engine/data/Resources.h"

namespace hf::engine {

// The most derived declaration wins when a base has a field of the same name. `declaring` receives
// the type that owns the field, which ReadFields needs to pick the object address; it is left
// alone when nothing matches.
const FieldInfo* TypeInfo::FindField(std::string_view n, const TypeInfo** declaring) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    for (auto& f : t->fields) {
      if (f.name == n) {
        if (declaring) *declaring = t;
        return &f;
      }
    }
  }
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view n, unsigned flags) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    for (auto& m : t->methods) {
      // One shared flag bit is enough. A method with the right name but none of the flags is
      // passed over, and the search goes on into the bases.
      if (m.name == n && (m.flags & flags)) return &m;
    }
  }
  return nullptr;
}

const RoutineInfo* TypeInfo::FindRoutine(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    for (auto& r : t->routines) {
      if (r.name == n) return &r;
    }
  }
  return nullptr;
}

// Compares addresses, not names, so both sides must come from the same registry. A type counts as
// itself.
bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base) {
    if (t == &other) return true;
  }
  return false;
}

TypeInfo& TypeRegistry::Add(std::string name, TypeInfo::Kind kind, std::type_index type) {
  if (auto it = byName_.find(name); it != byName_.end()) {
    // Registering a type again replaces its description instead of doubling it.
    TypeInfo& info = *it->second;
    // Reusing the entry keeps its address, so pointers to it stay valid while its lists are filled
    // again.
    info.fields.clear();
    info.methods.clear();
    info.routines.clear();
    return info;
  }
  // Both maps store the entry's address, so types_ must not move its elements as it grows.
  TypeInfo& info = types_.emplace_back();
  info.name = std::move(name);
  info.kind = kind;
  info.type = type;
  byName_[info.name] = &info;
  byType_[type] = &info;
  return info;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

std::unique_ptr<Component> TypeRegistry::CreateComponent(std::string_view name) const {
  const TypeInfo* info = Find(name);
  if (!info || info->kind != TypeInfo::Kind::Component || !info->makeComponent) return nullptr;
  auto c = info->makeComponent();
  // The component carries its description from here on; validation and SendMessage rely on it.
  c->typeInfo_ = info;
  return c;
}

std::unique_ptr<DataAsset> TypeRegistry::CreateAsset(std::string_view name) const {
  const TypeInfo* info = Find(name);
  if (!info || info->kind != TypeInfo::Kind::Asset || !info->makeAsset) return nullptr;
  auto a = info->makeAsset();
  a->typeInfo_ = info;
  return a;
}

bool TypeRegistry::EnumValue(std::type_index type, std::string_view name, long long& out) const {
  auto it = enums_.find(type);
  if (it == enums_.end()) return false;
  for (auto& [n, v] : it->second) {
    if (n == name) {
      out = v;
      return true;
    }
  }
  return false;
}

// Goes on past a bad field so that one call can report several, and returns false if any failed.
// Good fields are still written, so a false result can leave the object partly filled.
bool TypeRegistry::ReadFields(const TypeInfo& type, void* object, const Json& fields,
                              const FieldReader& r, Component* asComponent,
                              DataAsset* asAsset) const {
  if (!fields.is_object()) {
    return r.Fail(std::string("expected an object of fields, found ") + JsonKindName(fields));
  }
  bool ok = true;
  for (auto& [key, value] : fields.items()) {
    const TypeInfo* declaring = nullptr;
    const FieldInfo* f = type.FindField(key, &declaring);
    if (!f) {
      ok = r.At(key).Fail("unknown field '" + key + "' of " + type.name);
      continue;
    }
    void* target = object;
    // A base's fields expect a pointer to that base, which under multiple inheritance may lie at
    // another address inside the object, so the declaring type converts it. Nested structs pass
    // neither pointer and use `object` as it is.
    if (asComponent && declaring->fromComponent) target = declaring->fromComponent(asComponent);
    if (asAsset && declaring->fromAsset) target = declaring->fromAsset(asAsset);
    if (!target) {
      ok = r.At(key).Fail("field '" + key + "' does not apply to this object");
      continue;
    }
    if (!f->read(target, value, r.At(key))) ok = false;
  }
  return ok;
}

// ---- FieldReader ----

bool FieldReader::Fail(const std::string& what) const {
  if (ctx_.errors) ctx_.errors->push_back(ctx_.file + ": " + (path_.empty() ? "/" : path_) + ": " + what);
  return false;
}

const char* JsonKindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "a list";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "a whole number";
    case Json::value_t::number_float: return "a number";
    default: return "an unsupported value";
  }
}

GameObject* FieldReader::ResolveObject(const Json& j) const {
  if (!j.is_object() || !j.contains("ref") || !j["ref"].is_string()) {
    Fail(std::string("expected a reference {\"ref\": \"id\"}, found ") + JsonKindName(j));
    return nullptr;
  }
  std::string id = j["ref"].get<std::string>();
  // LoadAsset sets no resolver, so an object reference inside an asset is reported as missing.
  GameObject* go = ctx_.resolveObject ? ctx_.resolveObject(id) : nullptr;
  if (!go) Fail("reference to a missing object '" + id + "'");
  return go;
}

namespace {
// Accepts "Name" as well as {"asset": "Name"}, with `key` naming the member.
bool NameOf(const Json& j, const char* key, std::string& out) {
  if (j.is_string()) {
    out = j.get<std::string>();
    return true;
  }
  if (j.is_object() && j.contains(key) && j[key].is_string()) {
    out = j[key].get<std::string>();
    return true;
  }
  return false;
}
}  // namespace

DataAsset* FieldReader::ResolveAsset(const Json& j, const std::type_info&) const {
  std::string name;
  if (!NameOf(j, "asset", name)) {
    Fail(std::string("expected an asset name, found ") + JsonKindName(j));
    return nullptr;
  }
  // The loader adds its own messages to the same list, so the cause comes before the general one
  // below.
  DataAsset* a = ctx_.resources ? ctx_.resources->LoadAsset(name, ctx_.errors) : nullptr;
  if (!a) Fail("reference to a missing asset '" + name + "'");
  return a;
}

const Template* FieldReader::ResolveTemplate(const Json& j) const {
  std::string name;
  if (!NameOf(j, "template", name)) {
    Fail(std::string("expected a template name, found ") + JsonKindName(j));
    return nullptr;
  }
  const Template* t = ctx_.resources ? ctx_.resources->LoadTemplate(name, ctx_.errors) : nullptr;
  if (!t) Fail("reference to a missing template '" + name + "'");
  return t;
}

bool FieldReader::ReadEnum(const Json& j, std::type_index type, long long& out) const {
  if (j.is_number_integer()) {
    out = j.get<long long>();
    return true;
  }
  if (j.is_string()) {
    std::string name = j.get<std::string>();
    if (ctx_.registry && ctx_.registry->EnumValue(type, name, out)) return true;
    return Fail("unknown value '" + name + "'");
  }
  return Fail(std::string("expected a value name or number, found ") + JsonKindName(j));
}

bool FieldReader::ReadStruct(const Json& j, void* object, std::type_index type) const {
  const TypeInfo* info = ctx_.registry ? ctx_.registry->Find(type) : nullptr;
  if (!info) return Fail("this field's type is not registered");
  return ctx_.registry->ReadFields(*info, object, j, *this);
}

// ---- codecs with bodies ----

namespace detail {
// `out` needs room for maxCount values. Entries beyond the list's length keep what the caller put
// there, which is how defaults work, and on failure the earlier ones may already be overwritten.
bool ReadFloats(const Json& j, float* out, std::size_t minCount, std::size_t maxCount,
                std::size_t* count, const FieldReader& r) {
  if (!j.is_array() || j.size() < minCount || j.size() > maxCount) {
    std::string want = minCount == maxCount ? std::to_string(minCount)
                                            : std::to_string(minCount) + " to " + std::to_string(maxCount);
    return r.Fail("expected a list of " + want + " numbers, found " +
                  (j.is_array() ? std::to_string(j.size()) + " items" : JsonKindName(j)));
  }
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return r.At(i).Fail(std::string("expected a number, found ") + JsonKindName(j[i]));
    float v = j[i].get<float>();
    // A number too large for a float, such as 1e39, can arrive here as infinity.
    if (!std::isfinite(v)) return r.At(i).Fail("the number is not finite");
    out[i] = v;
  }
  if (count) *count = j.size();
  return true;
}
}  // namespace detail

bool FieldCodec<Quaternion>::Read(const Json& j, Quaternion& out, const FieldReader& r) {
  float v[4] = {0, 0, 0, 1};
  std::size_t n = 0;
  if (!detail::ReadFloats(j, v, 3, 4, &n, r)) return false;
  if (n == 3) {
    out = math::Euler(Vector3(v[0], v[1], v[2]));
  } else {
    // The list holds x, y, z, w but the constructor takes w first. Dividing by the length makes a
    // unit rotation: [0, 0, 0, 2] becomes w = 1.
    Quaternion q(v[3], v[0], v[1], v[2]);
    float len = glm::length(q);
    if (len < 1e-6f) return r.Fail("a rotation must not be the zero quaternion");
    out = q / len;
  }
  return true;
}

bool FieldCodec<Color>::Read(const Json& j, Color& out, const FieldReader& r) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    // Digits are checked first because stoi would throw on a pair without any, or stop early at a
    // bad one.
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
        s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      auto byte = [&](std::size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16) / 255.0f; };
      // "#FF8000" gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha 1 as there is no
      // fourth pair.
      out = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
      return true;
    }
    return r.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"");
  }
  float v[4] = {0, 0, 0, 1};
  if (!detail::ReadFloats(j, v, 3, 4, nullptr, r)) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

// Returns the number of calls that succeeded; a failed one is logged and the rest still run.
int SendMessage(GameObject& object, std::string_view method, std::span<const Value> args,
                unsigned flags) {
  int called = 0;
  // Methods may add components; walk by index over the current ones.
  std::size_t n = object.components().size();
  // Components added at the end lie beyond n and are not called this time; the second test covers
  // a list that has shrunk.
  for (std::size_t i = 0; i < n && i < object.components().size(); ++i) {
    Component* c = object.components()[i].get();
    if (c->isDestroyed() || !c->typeInfo()) continue;
    const MethodInfo* m = c->typeInfo()->FindMethod(method, flags);
    if (!m) continue;
    std::string error;
    if (m->invoke(*c, args, error)) {
      ++called;
    } else {
      object.app().log().Error("Call of " + c->typeInfo()->name + "." + std::string(method) +
                               " on '" + object.name() + "' failed: " + error);
    }
  }
  return called;
}

}  // namespace hf::engine
