/*
 * Loads a map's scene and turns its colliders into flat footprints: a convex outline on the x/z
 * plane, the height of the top, a name and a kind. Collector walks the object tree depth first,
 * merging each template instance with its template and passing the world pose down to the
 * children. Every supported collider becomes a cloud of local points, which the pose carries into
 * the world and Hull reduces to an outline. The finished list is ordered from the lowest top to
 * the highest.
 */
#include "report/MapOutline.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "engine/data/TypeRegistry.h"
#include "engine/math/MathUtil.h"
#include "game/GameTypes.h"

namespace hf::report {
namespace {

using engine::Quaternion;
using engine::Vector3;

// An object's placement in the world, built up from parent to child. The default value is the
// identity, which the scene's top-level objects start from.
struct Pose {
  Vector3 position{0};
  Quaternion rotation{1, 0, 0, 0};
  Vector3 scale{1};

  // Scale, then rotation, then position: with position (10, 0, 0), no rotation and scale 2, the
  // local point (1, 0, 0) lands at (12, 0, 0).
  Vector3 Apply(const Vector3& local) const { return position + rotation * (scale * local); }
  Pose Child(const engine::ObjectDef& def, const engine::ObjectDef* fallback) const {
    // Position, rotation and scale are chosen separately: the object's own value, else the
    // template root's, else the neutral one. An instance that sets just its position keeps the
    // template's rotation and scale.
    auto pick = [&](const auto& mine, const auto& theirs, auto none) {
      if (mine) return *mine;
      if (fallback && theirs) return *theirs;
      return none;
    };
    Pose p;
    const Vector3 localPos =
        pick(def.position, fallback ? fallback->position : std::nullopt, Vector3(0));
    const Quaternion localRot =
        pick(def.rotation, fallback ? fallback->rotation : std::nullopt, Quaternion(1, 0, 0, 0));
    const Vector3 localScale =
        pick(def.scale, fallback ? fallback->scale : std::nullopt, Vector3(1));
    p.position = Apply(localPos);
    p.rotation = rotation * localRot;
    p.scale = scale * localScale;
    return p;
  }
};

// Gives `none` unless the field is an array of exactly three numbers, so a malformed value counts
// as an absent one. The key is looked for first because indexing a const JSON object needs a key
// that exists.
Vector3 ReadVector(const nlohmann::json& fields, const char* key, Vector3 none) {
  if (!fields.contains(key)) return none;
  const nlohmann::json& v = fields[key];
  if (!v.is_array() || v.size() != 3) return none;
  for (const auto& c : v)
    if (!c.is_number()) return none;
  return Vector3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

float ReadFloat(const nlohmann::json& fields, const char* key, float none) {
  return fields.contains(key) && fields[key].is_number() ? fields[key].get<float>() : none;
}

// The convex hull of points on the ground plane (monotone chain), counter-clockwise.
std::vector<std::pair<double, double>> Hull(std::vector<std::pair<double, double>> pts) {
  // The chain needs the points sorted by x, then z, and duplicates would only add zero-length
  // edges.
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  if (pts.size() < 3) return pts;
  auto cross = [](const auto& o, const auto& a, const auto& b) {
    return (a.first - o.first) * (b.second - o.second) -
           (a.second - o.second) * (b.first - o.first);
  };
  // The lower chain holds at most n points and the upper adds at most n - 1, so 2n entries are
  // enough. A cross product of zero also removes a point, which leaves no corners along a straight
  // edge.
  std::vector<std::pair<double, double>> hull(2 * pts.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // The walk back starts at the last point but one, since the last already ends the lower chain.
  // The bound `lower` keeps that shared point from being popped.
  for (std::size_t i = pts.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
    hull[k++] = pts[i - 1];
  }
  // The upper chain closes on the first point again, so the repeat is cut off. Points all on one
  // line come out as just two.
  hull.resize(k - 1);
  return hull;
}

class Collector {
 public:
  explicit Collector(std::vector<Footprint>& out) : out_(out) {}

  // Handles one object and then everything below it; `parent` is the world pose of the object that
  // holds it.
  void Object(const engine::ObjectDef& def, const Pose& parent) {
    const engine::ObjectDef* root = def.instanceOf ? &def.instanceOf->root : nullptr;
    const Pose pose = parent.Child(def, root);
    const std::string name = def.name ? *def.name : root && root->name ? *root->name : def.id;
    // A template instance: the template's components with the instance's field values
    // over theirs, then the instance's own.
    std::vector<engine::ComponentDef> overridden;
    if (root) {
      // Copied by value because the template is shared by its instances. The merge replaces whole
      // top-level fields: radius 1 and height 2 overridden with radius 3 give radius 3 and height
      // 2.
      for (engine::ComponentDef c : root->components) {
        for (const engine::FieldOverride& o : def.overrides)
          if (o.type == c.type && o.fields.is_object()) c.fields.update(o.fields);
        overridden.push_back(std::move(c));
      }
    }
    // These pointers look into `overridden`, which must not grow once they are taken.
    std::vector<const engine::ComponentDef*> components;
    for (const auto& c : overridden) components.push_back(&c);
    for (const auto& c : def.components) components.push_back(&c);
    // The kind is settled before any collider is read, because the marking component may come
    // after the collider in the list. It covers this object's colliders only; children start again
    // from Solid.
    Footprint::Kind kind = Footprint::Kind::Solid;
    for (const engine::ComponentDef* c : components) {
      if (!c->type) continue;
      if (c->type->name == "WaterVolume") kind = Footprint::Kind::Water;
      if (c->type->name == "Ladder") kind = Footprint::Kind::Ladder;
    }
    for (const engine::ComponentDef* c : components) {
      if (c->type) Collider(*c, pose, name, kind);
    }
    // Children from the template and children added by the instance hang under the same pose.
    if (root)
      for (const auto& child : root->children) Object(child, pose);
    for (const auto& child : def.children) Object(child, pose);
  }

 private:
  // Adds at most one footprint; component types other than the three colliders are passed over.
  // The caller has checked that `c.type` is set.
  void Collider(const engine::ComponentDef& c, const Pose& pose, const std::string& name,
                Footprint::Kind kind) {
    const std::string& type = c.type->name;
    const nlohmann::json& f = c.fields;
    const Vector3 center = ReadVector(f, "center", Vector3(0));
    std::vector<Vector3> corners;
    if (type == "BoxCollider") {
      const Vector3 half = ReadVector(f, "size", Vector3(1)) * 0.5f;
      // The three low bits of i pick the sign on each axis: 5 is binary 101, so +x, -y, +z.
      for (int i = 0; i < 8; ++i) {
        corners.push_back(center + Vector3(i & 1 ? half.x : -half.x, i & 2 ? half.y : -half.y,
                                           i & 4 ? half.z : -half.z));
      }
    } else if (type == "SphereCollider" || type == "CapsuleCollider") {
      const float radius = ReadFloat(f, "radius", 0.5f);
      const bool capsule = type == "CapsuleCollider";
      // Distance from the centre to each end sphere's centre: height 2 and radius 0.5 give 0.5. A
      // capsule no taller than its diameter gets 0 and is treated as a sphere, whose two equal
      // sets of points Hull merges.
      const float half = capsule ? std::max(0.0f, ReadFloat(f, "height", 2) / 2 - radius) : 0;
      const int axis =
          capsule ? std::clamp(static_cast<int>(ReadFloat(f, "direction", 1)), 0, 2) : 1;
      // Each end sphere as the box around it, sampled round its three great circles.
      for (float end : {-half, half}) {
        Vector3 c0 = center;
        c0[axis] += end;
        for (int i = 0; i < 16; ++i) {
          const float a = static_cast<float>(i) * 3.14159265f / 8;
          const float u = radius * std::cos(a), v = radius * std::sin(a);
          corners.push_back(c0 + Vector3(u, v, 0));
          corners.push_back(c0 + Vector3(u, 0, v));
          corners.push_back(c0 + Vector3(0, u, v));
        }
      }
    } else {
      return;
    }
    const bool trigger =
        f.contains("isTrigger") && f["isTrigger"].is_boolean() && f["isTrigger"].get<bool>();
    Footprint fp;
    // Water and ladders keep their kind even when their collider is a trigger.
    fp.kind = kind == Footprint::Kind::Solid && trigger ? Footprint::Kind::Trigger : kind;
    fp.name = name;
    fp.top = -1e30;
    std::vector<std::pair<double, double>> ground;
    for (const Vector3& local : corners) {
      const Vector3 w = pose.Apply(local);
      fp.top = std::max(fp.top, static_cast<double>(w.y));
      ground.emplace_back(w.x, w.z);
    }
    fp.outline = Hull(std::move(ground));
    // A shape with no area seen from above is dropped, such as an upright box of zero thickness,
    // whose outline has two points.
    if (fp.outline.size() >= 3) out_.push_back(std::move(fp));
  }

  std::vector<Footprint>& out_;
};

}  // namespace

MapOutline LoadMapOutline(const std::filesystem::path& assetsDir, const std::string& map,
                          std::string& error) {
  MapOutline outline;
  outline.map = map;
  engine::AppConfig config;
  config.label = "report";
  config.assetsDir = assetsDir;
  config.registry = GameRegistry();
  config.echoLog = false;
  engine::App app(config);
  std::vector<std::string> errors;
  // An empty map name skips the load and ends in the same error path as a failed one, with `found`
  // left unset by this function.
  std::shared_ptr<const engine::SceneDef> scene =
      map.empty() ? nullptr : app.resources().LoadScene(map, &errors);
  if (!scene) {
    error = errors.empty() ? "no scene \"" + map + "\" in the assets" : errors.front();
    return outline;
  }
  outline.found = true;
  Collector collect(outline.shapes);
  for (const engine::ObjectDef& def : scene->objects) collect.Object(def, Pose{});
  // Shapes with equal tops stay in the order the tree walk found them, so the result is
  // repeatable.
  std::stable_sort(outline.shapes.begin(), outline.shapes.end(),
                   [](const Footprint& a, const Footprint& b) { return a.top < b.top; });
  return outline;
}

}  // namespace hf::report
