/*
 * Loads a map into an engine App of its own, runs a fixed series of checks over the loaded scene
 * and returns the findings as a MapReport. CheckMap and CheckMapFile both hand over to
 * CheckInAssets, which loads the scene, records the error lines logged meanwhile and passes the
 * App to a Checker. CheckMapFile may first build a ScratchAssets folder to load from. The
 * Checker's steps share two members: spawns_, filled from the tagged spawn points, and nav_, the
 * navigation mesh, which stays null when its build fails. Problems are gathered as text instead of
 * ending the run, so one pass can list many.
 */
#include "mapcheck/MapCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>
#include <system_error>

#include "bots/nav/NavBuildError.h"
#include "bots/nav/NavMesh.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/data/Resources.h"
#include "game/GameTypes.h"
#include "game/movement/Ladder.h"
#include "game/movement/WaterVolume.h"
#include "game/weapons/DestructibleObjects.h"
#include "net/view/NetworkView.h"
#include "physics/BoxCollider.h"
#include "physics/Collider.h"
#include "physics/Physics.h"
#include "physics/PhysicsSetup.h"

namespace hf::mapcheck {
namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vector3;

constexpr int kSpawnPoints = 30;
constexpr float kHalfHeight = 1.0f;    // a standing player's origin over its feet
constexpr float kRadius = 0.38f;       // a little inside the controller's 0.4
// Together with kHalfHeight this puts the eyes 1.7 m over the feet.
constexpr float kEyeOverOrigin = 0.7f;  // the camera's height over the origin
constexpr float kNavReach = 1.0f;      // how far a spawn's feet may be from the mesh
constexpr float kNavSideways = 0.3f;   // and how far to the side of their walkable spot

// The tags of the scene contract, and the engine's "no tag".
const std::set<std::string> kContractTags = {
    "",         "Untagged", "SpawnPoint", "MainCamera", "Human", "Zombie", "Destructible",
    "Ladder",   "Platform", "Concrete",   "Grass",      "Wood",  "Dirt",   "Metal"};

// One decimal is enough to find the spot in an editor. snprintf bounds the write, so absurdly
// large coordinates are cut short and do not run past the buffer.
std::string At(const Vector3& p) {
  char buf[96];
  std::snprintf(buf, sizeof buf, " at (%.1f, %.1f, %.1f)", p.x, p.y, p.z);
  return buf;
}

std::string Place(const GameObject& o) {
  return o.name() + At(o.transform().position());
}

std::string Metres(float m) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f m", m);
  return buf;
}

// Scenery a player stands on or bumps into: enabled, solid, not a player's own.
bool IsScenery(const physics::Collider& c) {
  // Player tags are not looked at here: CheckSpawns adds IsPlayerPart for that, while
  // CollectScenery counts whatever passes this test.
  return c.enabled() && !c.isTrigger() && c.gameObject().activeInHierarchy();
}

// One spawn point as the checks see it. The object belongs to the scene, so a Spawn must not
// outlive the App. The feet are the origin lowered by kHalfHeight, and onMesh is empty until
// CheckRoutes finds a walkable spot close enough to them.
struct Spawn {
  const GameObject* object;
  Vector3 origin;
  Vector3 feet;
  std::optional<Vector3> onMesh;
};

class Checker {
 public:
  Checker(engine::App& app, MapReport& report) : app_(app), report_(report) {}

  // The order matters: CheckSpawns fills spawns_ and BuildNav sets nav_ for the steps after them.
  // CheckRoutes uses nav_ without testing it, hence the guard here; the ladder and water checks
  // test it themselves and still report missing parts without a mesh. CheckSight needs only the
  // spawn points and physics.
  void Run() {
    CheckTags();
    CollectScenery();
    CheckSpawns();
    CheckDestructibles();
    BuildNav();
    CheckLadders();
    CheckWater();
    if (nav_) CheckRoutes();
    CheckSight();
  }

 private:
  void Error(std::string text) { report_.errors.push_back(std::move(text)); }
  void Warning(std::string text) { report_.warnings.push_back(std::move(text)); }

  void CheckTags() {
    for (GameObject* o : app_.AllObjects()) {
      if (!o || kContractTags.count(o->tag())) continue;
      Error(Place(*o) + ": the tag '" + o->tag() + "' is outside the scene contract");
    }
    if (!app_.FindWithTag("MainCamera")) Error("the map has no camera tagged \"MainCamera\"");
  }

  void CollectScenery() {
    // Index 0 is x and index 1 is z. The bounds start inside out, so the first collider replaces
    // them all.
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (physics::Collider* c : app_.FindObjectsOfType<physics::Collider>()) {
      if (!IsScenery(*c)) continue;
      ++report_.facts.colliders;
      physics::ShapeGeometry g = c->WorldGeometry();
      physics::ShapePose pose = c->WorldPose();
      Vector3 p = pose.position;
      // A plain box spans its own extents; a turned box, a sphere or a capsule is taken
      // at the sphere around it.
      bool plainBox = g.kind == physics::ShapeGeometry::Kind::Box &&
                      std::fabs(std::fabs(pose.rotation.w) - 1.0f) <= 1e-4f;
      // The tolerance on w lets through turns up to about 1.6 degrees, and the inner fabs is there
      // because a quaternion and its negative are the same rotation. A turned box with half
      // extents (3, 0, 4) gets 5 on each axis, the length of its half diagonal, so the footprint
      // may come out too large but does not cut the box short.
      Vector3 half = plainBox ? g.halfExtents
                     : g.kind == physics::ShapeGeometry::Kind::Box
                         ? Vector3(glm::length(g.halfExtents))
                         : Vector3(g.radius + g.halfSegment);
      lo[0] = std::min(lo[0], p.x - half.x);
      hi[0] = std::max(hi[0], p.x + half.x);
      lo[1] = std::min(lo[1], p.z - half.z);
      hi[1] = std::max(hi[1], p.z + half.z);
    }
    // With no collider the bounds are still inside out and would give a width of -2e9, so the
    // facts keep their zeros and an error is recorded instead.
    if (report_.facts.colliders) {
      report_.facts.width = hi[0] - lo[0];
      report_.facts.depth = hi[1] - lo[1];
    } else {
      Error("the map has no solid collider");
    }
  }

  void CheckSpawns() {
    for (GameObject* o : app_.FindGameObjectsWithTag("SpawnPoint")) {
      Vector3 p = o->transform().position();
      spawns_.push_back({o, p, p - Vector3(0, kHalfHeight, 0), std::nullopt});
    }
    report_.facts.spawnPoints = static_cast<int>(spawns_.size());
    // More spawn points than kSpawnPoints is as much an error as fewer. The checks go on with
    // however many were found.
    if (spawns_.size() != kSpawnPoints) {
      Error("the map has " + std::to_string(spawns_.size()) + " spawn points, not " +
            std::to_string(kSpawnPoints));
    }
    // Gathered once, outside the loop over the spawn points, so the scene is not searched again
    // for each of them.
    std::vector<physics::Collider*> solid;
    for (physics::Collider* c : app_.FindObjectsOfType<physics::Collider>()) {
      if (IsScenery(*c) && !IsPlayerPart(*c)) solid.push_back(c);
    }
    for (const Spawn& s : spawns_) {
      // Sets of names: several colliders of one name give a single line for a spawn point, and the
      // lines come out in alphabetical order.
      std::set<std::string> inside, crowding;
      for (physics::Collider* c : solid) {
        // The origin counts as inside when the collider's nearest point is practically the origin
        // itself, which also takes in an origin lying exactly on a surface.
        if (glm::length(c->ClosestPoint(s.origin) - s.origin) < 1e-4f)
          inside.insert(c->gameObject().name());
      }
      // The standing capsule as three spheres from the knees to the head.
      for (float dy : {-0.6f, 0.0f, 0.6f}) {
        // The spheres span 0.98 m below the origin to 0.98 m above it, 2 cm short of the feet at
        // 1.0 m, so a flat floor the player stands on does not count as crowding. Raising kRadius
        // to 0.4 would make the lowest sphere touch that floor.
        for (physics::Collider* c : physics::Physics::OverlapSphere(
                 s.origin + Vector3(0, dy, 0), kRadius, physics::kAllLayers,
                 physics::TriggerInteraction::Ignore)) {
          if (!IsScenery(*c) || IsPlayerPart(*c)) continue;
          // A name already reported as inside is left out here, or the same obstacle would be
          // listed twice.
          if (!inside.count(c->gameObject().name())) crowding.insert(c->gameObject().name());
        }
      }
      for (const std::string& n : inside) Error(Place(*s.object) + ": inside " + n);
      for (const std::string& n : crowding)
        Error(Place(*s.object) + ": " + n + " overlaps the player's capsule");
    }
  }

  // Walks from the collider's own object up through its parents, because a player's colliders can
  // sit on untagged children while the tag is on an object above them.
  static bool IsPlayerPart(const physics::Collider& c) {
    for (const engine::Transform* t = &c.transform(); t; t = t->parent()) {
      const std::string& tag = t->gameObject().tag();
      if (tag == "Human" || tag == "Zombie") return true;
    }
    return false;
  }

  void CheckDestructibles() {
    // The check runs both ways: first every tagged object is asked for its parts, then every
    // DestructibleObjects component is looked up in this set to find those whose object lacks the
    // tag.
    std::set<const GameObject*> seen;
    for (GameObject* o : app_.FindGameObjectsWithTag("Destructible")) {
      seen.insert(o);
      ++report_.facts.destructibles;
      std::vector<std::string> missing;
      if (!o->GetComponent<physics::BoxCollider>()) missing.push_back("a box collider");
      if (!o->GetComponent<DestructibleObjects>()) missing.push_back("DestructibleObjects");
      if (!o->GetComponent<net::NetworkView>()) missing.push_back("a NetworkView");
      for (const std::string& m : missing) Error(Place(*o) + ": breakable without " + m);
    }
    for (DestructibleObjects* d : app_.FindObjectsOfType<DestructibleObjects>()) {
      if (!seen.count(&d->gameObject()))
        Error(Place(d->gameObject()) + ": breakable but not tagged \"Destructible\"");
    }
    for (GameObject* o : app_.FindGameObjectsWithTag("Platform")) {
      ++report_.facts.platforms;
      if (!o->GetComponent<physics::Collider>())
        Error(Place(*o) + ": a platform without a collider to stand on");
    }
  }

  // Only a NavBuildError becomes a line in the report; other exceptions pass through to the
  // caller. When ForScene throws, nav_ is left null, which the later steps take as "no mesh".
  void BuildNav() {
    try {
      nav_ = bots::NavMesh::ForScene(app_.scene());
      report_.facts.navPolygons = nav_->shared()->polygons();
    } catch (const bots::NavBuildError& e) {
      Error(std::string("no navigation mesh: ") + e.what());
    }
  }

  void CheckLadders() {
    for (Ladder* l : app_.FindObjectsOfType<Ladder>()) {
      ++report_.facts.ladders;
      const GameObject& o = l->gameObject();
      physics::BoxCollider* box = l->col.Get();
      if (!box) {
        // The later tests all read the box, so a ladder without one gets this error alone. A solid
        // box and a wrong tag, by contrast, can both be reported for the same ladder.
        Error(Place(o) + ": a ladder without its box");
        continue;
      }
      if (!box->isTrigger()) Error(Place(o) + ": a ladder whose box is solid, not a trigger");
      if (o.tag() != "Ladder") Error(Place(o) + ": a ladder not tagged \"Ladder\"");
      if (!nav_) continue;
      // The mesh links a ladder's foot to its top; no link: one end has no floor.
      physics::ShapeGeometry g = box->WorldGeometry();
      Vector3 c = box->WorldPose().position;
      bool linked = false;
      for (const bots::NavLink& link : nav_->links()) {
        if (link.kind != bots::NavLinkKind::Ladder) continue;
        Vector3 mid = (link.from + link.to) * 0.5f;
        // Links carry no reference to their Ladder here, so they are matched by place: the link's
        // midpoint must lie near the box's centre. For a box centred at x = 10 with a half extent
        // of 0.5, the midpoint must be between x = 8 and x = 12. The margins allow for ends that
        // stand on the floor beside the box.
        if (std::fabs(mid.x - c.x) < g.halfExtents.x + 1.5f &&
            std::fabs(mid.z - c.z) < g.halfExtents.z + 1.5f &&
            std::fabs(mid.y - c.y) < g.halfExtents.y + 1.0f)
          linked = true;
      }
      if (!linked)
        Error(Place(o) + ": the ladder leads nowhere (no floor a player reaches at its foot "
                         "and at its top)");
    }
  }

  void CheckWater() {
    for (WaterVolume* w : app_.FindObjectsOfType<WaterVolume>()) {
      ++report_.facts.waters;
      const GameObject& o = w->gameObject();
      physics::BoxCollider* box = w->col.Get();
      if (!box) {
        Error(Place(o) + ": water without its box");
        continue;
      }
      if (!box->isTrigger()) Error(Place(o) + ": water whose box is solid, not a trigger");
      physics::ShapeGeometry g = box->WorldGeometry();
      Vector3 c = box->WorldPose().position;
      float top = w->SurfaceHeight();
      physics::RaycastHit hit;
      // The ray starts 5 cm under the surface and runs the box's full height plus half a metre.
      // With a half extent of 1 m it is 2.5 m long and ends 2.55 m below the surface. Triggers are
      // ignored so that the water's own trigger box is not taken for the floor.
      bool floor = physics::Physics::Raycast(Vector3(c.x, top - 0.05f, c.z), Vector3(0, -1, 0),
                                             hit, 2 * g.halfExtents.y + 0.5f,
                                             physics::kDefaultRaycastLayers,
                                             physics::TriggerInteraction::Ignore);
      if (!floor) Error(Place(o) + ": water without a floor under it");
      if (!nav_ || spawns_.empty()) continue;
      // A swimmer in the middle must find a way out to the spawn points and back in.
      std::optional<Vector3> surface = nav_->Nearest(Vector3(c.x, top, c.z), 3.0f);
      // The nearest mesh point within 3 m may belong to a bank or a bridge, so it must also count
      // as water.
      if (!surface || !nav_->InWater(*surface)) {
        Error(Place(o) + ": nobody reaches this water's surface");
        continue;
      }
      const Spawn* home = FirstOnMesh();
      if (home && (!Reaches(*surface, *home->onMesh) || !Reaches(*home->onMesh, *surface))) {
        Error(Place(o) + ": no way out of the water to " + home->object->name() +
              " and back (a ladder, ramp or steps to the bank)");
      }
    }
  }

  const Spawn* FirstOnMesh() const {
    for (const Spawn& s : spawns_)
      if (s.onMesh) return &s;
    return nullptr;
  }

  // Tests one direction only, since a drop can be passable down and not up. The path's last
  // waypoint must also lie within 0.5 m of the goal, so a path that stops short counts as a
  // failure. Needs a non-null nav_.
  bool Reaches(const Vector3& from, const Vector3& to) const {
    std::vector<bots::NavWaypoint> path;
    if (!nav_->FindPath(from, to, path) || path.empty()) return false;
    return glm::length(path.back().position - to) < 0.5f;
  }

  void CheckRoutes() {
    for (Spawn& s : spawns_) {
      std::optional<Vector3> n = nav_->Nearest(s.feet, kNavReach);
      float flat = n ? glm::length(glm::vec2(n->x - s.feet.x, n->z - s.feet.z)) : 0.0f;
      // The nearest mesh point must pass three limits: within kNavReach, less than 0.6 m up or
      // down, and less than kNavSideways to the side. An offset of (0.2, 0.1, 0.2) is 0.28 m
      // sideways and passes; (0.3, 0, 0.1) is 0.32 m and fails.
      if (n && std::fabs(n->y - s.feet.y) < 0.6f && flat < kNavSideways) {
        s.onMesh = n;
        continue;
      }
      Error(Place(*s.object) + ": off the navigation mesh (no walkable floor under it" +
            (n ? ", the nearest is " + Metres(glm::length(*n - s.feet)) + " away)" : ")"));
    }
    // A second pass, because each pair needs onMesh settled for both ends. Points off the mesh are
    // left out, having been reported above. Both directions of a pair are tried, so 30 good points
    // take 870 path searches.
    for (const Spawn& to : spawns_) {
      if (!to.onMesh) continue;
      std::vector<std::string> from;
      for (const Spawn& s : spawns_) {
        if (&s != &to && s.onMesh && !Reaches(*s.onMesh, *to.onMesh))
          from.push_back(s.object->name());
      }
      if (from.empty()) continue;
      // One line per destination, naming only the first origin. If one of 30 points is cut off
      // both ways, its own line says 29 and each of the other 29 gets a line that says 1.
      Error(Place(*to.object) + ": unreachable from " + std::to_string(from.size()) +
            " spawn point" + (from.size() == 1 ? "" : "s") + " (" + from.front() +
            (from.size() > 1 ? ", ..." : "") + ")");
    }
    CountLevels();
  }

  // Heights of floor the spawn points and ladders lead to, grouped 1.5 m apart.
  void CountLevels() {
    std::vector<float> heights;
    for (const Spawn& s : spawns_)
      if (s.onMesh) heights.push_back(s.onMesh->y);
    // Both ends of every link count, whatever its kind.
    for (const bots::NavLink& l : nav_->links()) {
      heights.push_back(l.from.y);
      heights.push_back(l.to.y);
    }
    std::sort(heights.begin(), heights.end());
    float last = -1e9f;
    for (float h : heights) {
      // Each height is compared with the lowest one of the current level, not with its neighbour,
      // so a gradual climb still splits into levels. Heights 0, 1, 1.6, 3 and 3.2 give three
      // levels, starting at 0, 1.6 and 3.2. The starting value of last makes the lowest height
      // open the first level.
      if (h - last >= 1.5f) ++report_.facts.levels;
      if (h - last >= 1.5f) last = h;
    }
  }

  void CheckSight() {
    for (std::size_t i = 0; i < spawns_.size(); ++i) {
      // Starting at i + 1 visits each pair once, so a warning names the earlier point first.
      for (std::size_t k = i + 1; k < spawns_.size(); ++k) {
        Vector3 a = spawns_[i].origin + Vector3(0, kEyeOverOrigin, 0);
        Vector3 b = spawns_[k].origin + Vector3(0, kEyeOverOrigin, 0);
        float d = glm::length(b - a);
        if (d >= kCloseSpawnRange) continue;
        // The ray is exactly as long as the gap between the two eyes, so anything it hits stands
        // between them. Points closer than 1 mm skip the ray, as dividing by d would give no
        // usable direction, and are warned about as in sight.
        if (d > 1e-3f && physics::Physics::Raycast(a, (b - a) / d, d, physics::kDefaultRaycastLayers,
                                                   physics::TriggerInteraction::Ignore))
          continue;
        Warning(Place(*spawns_[i].object) + ": in sight of " + spawns_[k].object->name() + ", " +
              Metres(d) + " away (closer than " + Metres(kCloseSpawnRange) + ")");
      }
    }
  }

  engine::App& app_;
  MapReport& report_;
  std::vector<Spawn> spawns_;
  std::unique_ptr<bots::NavMesh> nav_;
};

// Builds the App, loads the map and runs the Checker. Physics is installed before the load, and
// the App is gone by the time the report is returned, which works because the report holds only
// its own strings and numbers.
MapReport CheckInAssets(const std::string& map, const fs::path& assetsDir) {
  MapReport report;
  report.map = map;
  engine::AppConfig config;
  config.label = "mapcheck";
  config.echoLog = false;
  config.registry = GameRegistry();
  config.assetsDir = assetsDir;
  engine::App app(config);
  physics::InstallPhysics(app);
  std::vector<std::string> loadErrors;
  // Outside a room no game mode is chosen, which the mode checker logs; every other
  // error line of the load is the map's.
  int listener = app.log().AddListener([&](const engine::LogLine& line) {
    // rfind with position 0 can match only at the start of the line, so this is a "starts with"
    // test.
    if (line.level == engine::LogLevel::Error && line.text.rfind("GamemodeChecker:", 0) != 0)
      loadErrors.push_back(line.text);
  });
  bool loaded = app.LoadSceneNow(map);
  // Removed right after the load, so errors logged during the checks are not listed as loading
  // errors.
  app.log().RemoveListener(listener);
  // Copied before the test of loaded, so a failed load still shows its causes ahead of the general
  // message. A map that does load still fails the check if it logged any of these errors.
  for (const std::string& e : loadErrors) report.errors.push_back("loading: " + e);
  if (!loaded) {
    report.errors.push_back("the map does not load");
    return report;
  }
  engine::AppScope scope(app);
  Checker(app, report).Run();
  return report;
}

// A scratch assets folder: a copy of the game's folders, the map alone in maps/.
class ScratchAssets {
 public:
  ScratchAssets(const fs::path& assets, const fs::path& file) {
    // The hash of the path and this object's address keep apart the folders of different files and
    // of scratch objects alive at the same time.
    dir_ = fs::temp_directory_path() /
           ("hf-mapcheck-" + std::to_string(std::hash<std::string>{}(file.string())) + "-" +
            std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    fs::create_directories(dir_ / "maps");
    // Copies, not links: the resource index does not follow linked folders.
    for (const fs::directory_entry& e : fs::directory_iterator(assets)) {
      // The other maps are left behind, so an installed map with the same file name cannot clash
      // with the one being checked.
      if (e.path().filename() == "maps") continue;
      fs::copy(e.path(), dir_ / e.path().filename(), fs::copy_options::recursive);
    }
    fs::copy_file(file, dir_ / "maps" / file.filename());
  }
  ~ScratchAssets() {
    std::error_code ec;
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the program.
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

}  // namespace

// There is no file test here: a name that cannot be loaded comes back as a report with errors.
MapReport CheckMap(const std::string& map, const fs::path& assetsDir) {
  return CheckInAssets(map, assetsDir);
}

MapReport CheckMapFile(const fs::path& file, const fs::path& assetsDir) {
  fs::path assets = assetsDir;
  // A throwaway App is built only to ask where its resources lie. The root is copied into assets,
  // which outlives that App.
  if (assets.empty()) {
    engine::AppConfig probe;
    probe.echoLog = false;
    engine::App app(probe);
    assets = app.resources().root();
  }
  std::string map = file.stem().string();
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) {
    MapReport r;
    r.map = map;
    r.errors.push_back("no such file: " + file.string());
    return r;
  }
  fs::path inAssets = assets / "maps" / file.filename();
  // equivalent compares the files themselves and not their spelling, so a relative path to an
  // installed map is recognised, while a file elsewhere with the same name goes through the
  // scratch folder.
  if (fs::exists(inAssets, ec) && fs::equivalent(inAssets, file, ec)) {
    return CheckInAssets(map, assets);
  }
  // Must stay alive until CheckInAssets returns: its destructor deletes the folder the App loads
  // from.
  ScratchAssets scratch(assets, file);
  return CheckInAssets(map, scratch.dir());
}

}  // namespace hf::mapcheck
