/*
 * Turns parsed definitions into object trees in two passes. Stage walks a definition recursively,
 * creating objects and components while it records the ids it meets and queues component fields;
 * ApplyFields then reads the queued fields and runs the types' validators. Splitting the work lets
 * a field refer to an object defined later. StageScene leaves committing to its caller, while
 * BuildTemplate places, prepares and commits the instance itself, and both discard their roots
 * when a field or check fails.
 */
#include "engine/data/ObjectBuilder.h"

#include <memory>
#include <unordered_map>

#include "engine/core/App.h"
#include "engine/core/Component.h"
#include "engine/data/FieldCodec.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeRegistry.h"

namespace hf::engine {

namespace {

// Ids visible to the fields of one file; a template instance with id "x" exposes the
// template's own ids as "x/inner".
struct Scope {
  std::unordered_map<std::string, GameObject*> ids;
};

// Fields wait here until every object exists. The pointers reach into the definition and a Scope,
// so both must outlive ApplyFields.
struct PendingFields {
  Component* component;
  const TypeInfo* type;
  const Json* fields;
  std::string file;
  std::string path;
  Scope* scope;
};

class Build {
 public:
  explicit Build(App& app) : app_(app) {}

  GameObject* Stage(const ObjectDef& d, Transform* parent, Scope& scope, const std::string& file) {
    GameObject* go = nullptr;
    if (d.instanceOf) {
      // Template ids get a scope of their own, so two instances of one template do not overwrite
      // each other's. Scopes are held by pointer because queued fields keep their addresses while
      // the vector grows.
      scopes_.push_back(std::make_unique<Scope>());
      Scope& inner = *scopes_.back();
      go = Stage(d.instanceOf->root, parent, inner, d.instanceOf->file);
      if (!d.id.empty()) {
        // With instance id "door", inner id "hinge" becomes "door/hinge"; a further level gives
        // "house/door/hinge".
        for (auto& [k, v] : inner.ids) scope.ids[d.id + "/" + k] = v;
      }
      for (auto& o : d.overrides) {
        Component* target = nullptr;
        for (auto& c : go->components()) {
          if (c->typeInfo() && c->typeInfo()->IsA(*o.type)) {
            target = c.get();
            break;
          }
        }
        // Queued after the template's own fields, so the override is read last and wins. Its
        // references resolve in the outer scope, where the instance was written.
        if (target) pending_.push_back({target, target->typeInfo(), &o.fields, file, o.path, &scope});
      }
    } else {
      go = app_.CreateStaged(d.name.value_or("GameObject"));
      staged_.push_back(go);
      if (parent) go->transform().SetParent(parent, false);
      for (auto& cd : d.components) {
        auto c = app_.registry().CreateComponent(cd.type->name);
        Component* raw = go->Attach(std::move(c));
        if (!cd.enabled) raw->SetEnabled(false);
        pending_.push_back({raw, cd.type, &cd.fields, file, cd.path + "/fields", &scope});
      }
    }
    // For an instance these replace the template root's values; an absent one leaves the
    // template's value.
    if (d.name) go->SetName(*d.name);
    if (d.tag) go->SetTag(*d.tag);
    if (d.layer) go->SetLayer(*d.layer);
    if (d.active) go->SetActive(*d.active);
    Transform& t = go->transform();
    if (d.position) t.SetLocalPosition(*d.position);
    if (d.rotation) t.SetLocalRotation(*d.rotation);
    if (d.scale) t.SetLocalScale(*d.scale);
    if (!d.id.empty()) scope.ids[d.id] = go;
    for (auto& child : d.children) Stage(child, &t, scope, file);
    return go;
  }

  bool ApplyFields(std::vector<std::string>& errors) {
    // The caller's list may already hold messages, so only growth counts as failure.
    std::size_t before = errors.size();
    for (auto& p : pending_) {
      LoadContext lc;
      lc.app = &app_;
      lc.resources = &app_.resources();
      lc.registry = &app_.registry();
      lc.file = p.file;
      lc.errors = &errors;
      Scope* scope = p.scope;
      lc.resolveObject = [scope](std::string_view id) -> GameObject* {
        auto it = scope->ids.find(std::string(id));
        return it == scope->ids.end() ? nullptr : it->second;
      };
      FieldReader reader(lc, p.path);
      if (p.fields->is_object() && !p.fields->empty()) {
        app_.registry().ReadFields(*p.type, p.component, *p.fields, reader, p.component, nullptr);
      }
    }
    if (errors.size() != before) return false;
    // Authoring checks see whole objects, so they run after every field is in place.
    for (auto& p : pending_) {
      // Walks from the component's own type to its bases and stops at the first problem.
      for (const TypeInfo* t = p.component->typeInfo(); t; t = t->base) {
        if (!t->validate) continue;
        std::string problem = t->validate(*p.component);
        if (problem.empty()) continue;
        std::string where = p.path;
        // The problem concerns the component, not its fields, so "/root/fields" would be cut to
        // "/root".
        if (where.size() >= 7 && where.ends_with("/fields")) where.resize(where.size() - 7);
        errors.push_back(p.file + ": " + where + ": " + t->name + " on '" +
                         p.component->gameObject().name() + "': " + problem);
        break;
      }
    }
    return errors.size() == before;
  }

  void Discard(const std::vector<GameObject*>& roots) {
    for (GameObject* r : roots) app_.DiscardStaged(*r);
  }

 private:
  App& app_;
  std::vector<std::unique_ptr<Scope>> scopes_;
  std::vector<PendingFields> pending_;
  std::vector<GameObject*> staged_;
};

}  // namespace

bool ObjectBuilder::StageScene(const SceneDef& scene, std::vector<GameObject*>& roots,
                               std::vector<std::string>& errors) {
  Build build(app_);
  Scope scope;
  roots.clear();
  // One scope serves the whole scene, so root objects can refer to one another.
  for (auto& d : scene.objects) roots.push_back(build.Stage(d, nullptr, scope, scene.file));
  if (!build.ApplyFields(errors)) {
    build.Discard(roots);
    roots.clear();
    return false;
  }
  return true;
}

GameObject* ObjectBuilder::BuildTemplate(const Template& t, Transform* parent,
                                         const std::optional<Vector3>& position,
                                         const std::optional<Quaternion>& rotation,
                                         std::vector<std::string>& errors,
                                         const std::function<void(GameObject&)>& prepare) {
  Build build(app_);
  Scope scope;
  GameObject* root = build.Stage(t.root, parent, scope, t.file);
  if (!build.ApplyFields(errors)) {
    build.Discard({root});
    return nullptr;
  }
  // The caller's placement replaces the one Stage took from the definition, before prepare and
  // Commit run.
  if (position) root->transform().SetPosition(*position);
  if (rotation) root->transform().SetRotation(*rotation);
  if (prepare) prepare(*root);
  app_.Commit({root});
  return root;
}

}  // namespace hf::engine
