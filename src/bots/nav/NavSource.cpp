/*
 * Reads a scene into the plain arrays a navigation mesh is built from, in one walk over the App's
 * objects. Solid colliders go through Mesher, which appends their triangles to the NavSource being
 * filled, while water and ladder colliders shrink to upright world boxes. Hash later folds these
 * arrays into one number that depends on their order as well as their content.
 */
#include "bots/nav/NavSource.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <limits>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "game/movement/Ladder.h"
#include "game/movement/WaterVolume.h"
#include "physics/BoxCollider.h"
#include "physics/CharacterController.h"
#include "physics/Collider.h"
#include "physics/Rigidbody.h"

namespace hf::bots {

namespace {

using engine::Vector3;

// Moving things (bodies, players and what they carry) are no ground to plan on.
bool MovesOrIsAPlayer(engine::GameObject& object) {
  // Starts at the object itself and climbs to the root, because a collider on a child has no body
  // of its own when an ancestor moves it.
  for (engine::Transform* t = &object.transform(); t; t = t->parent()) {
    engine::GameObject& o = t->gameObject();
    if (o.GetComponent<physics::Rigidbody>() || o.GetComponent<physics::CharacterController>()) {
      return true;
    }
  }
  return false;
}

class Mesher {
 public:
  explicit Mesher(NavSource& out) : out_(out) {}

  void Add(const physics::ShapeGeometry& g, const physics::ShapePose& pose) {
    switch (g.kind) {
      case physics::ShapeGeometry::Kind::Box:
        Box(g.halfExtents, pose);
        break;
      case physics::ShapeGeometry::Kind::Sphere:
        Round(g.radius, 0, 1, pose);
        break;
      case physics::ShapeGeometry::Kind::Capsule:
        Round(g.radius, g.halfSegment, g.axis, pose);
        break;
    }
  }

 private:
  // Returns the index of the vertex just added: with 6 floats stored before, the array grows to 9
  // and 9 / 3 - 1 gives 2. Shapes can therefore follow one another in the same arrays.
  int Vertex(const Vector3& v) {
    out_.verts.insert(out_.verts.end(), {v.x, v.y, v.z});
    return static_cast<int>(out_.verts.size() / 3 - 1);
  }
  // Recast reads a triangle's facing from its winding: make it face away from `inside`.
  void Triangle(int a, int b, int c, const Vector3& inside) {
    auto at = [this](int i) {
      return Vector3(out_.verts[3 * i], out_.verts[3 * i + 1], out_.verts[3 * i + 2]);
    };
    Vector3 n = glm::cross(at(b) - at(a), at(c) - at(a));
    // A negative dot product means the normal points towards `inside`; swapping two corners turns
    // it round. This works because the shapes are convex and `inside` is their centre.
    if (glm::dot(n, (at(a) + at(b) + at(c)) / 3.0f - inside) < 0) std::swap(b, c);
    out_.tris.insert(out_.tris.end(), {a, b, c});
  }
  void Box(const Vector3& h, const physics::ShapePose& pose) {
    int v[8];
    for (int i = 0; i < 8; ++i) {
      // Bits 0, 1 and 2 of `i` choose the signs of x, y and z: corner 5 (binary 101) is (+x, -y,
      // +z).
      Vector3 local((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
      v[i] = Vertex(pose.position + pose.rotation * local);
    }
    // Each face: the four corners sharing one coordinate's sign.
    static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    // The corners are listed around the face, so a cut from the first to the third covers it with
    // two triangles. Their winding is mixed here and settled by Triangle.
    for (const auto& f : kFaces) {
      Triangle(v[f[0]], v[f[1]], v[f[2]], pose.position);
      Triangle(v[f[0]], v[f[2]], v[f[3]], pose.position);
    }
  }
  // A sphere, or a capsule whose two half spheres sit `halfSegment` apart along `axis`:
  // rings of latitude from the bottom pole to the top one, the equator once per half.
  void Round(float r, float halfSegment, int axis, const physics::ShapePose& pose) {
    constexpr int kHalfRings = 4, kSides = 12;
    std::vector<int> rings;
    int count = 0;
    for (int half = 0; half < 2; ++half) {
      for (int k = 0; k <= kHalfRings; ++k) {
        // The lower half runs from -90 to 0 degrees and the upper from 0 to 90, in steps of 22.5:
        // ring 1 of the lower half is (1 - 4) / 4 * 90 = -67.5.
        float lat =
            glm::half_pi<float>() * (float(half == 0 ? k - kHalfRings : k) / float(kHalfRings));
        for (int s = 0; s < kSides; ++s) {
          float lon = glm::two_pi<float>() * float(s) / float(kSides);
          Vector3 p(r * std::cos(lat) * std::cos(lon),
                    r * std::sin(lat) + (half == 0 ? -halfSegment : halfSegment),
                    r * std::cos(lat) * std::sin(lon));
          // The construction's y is the capsule's axis.
          Vector3 local = axis == 0   ? Vector3(p.y, p.z, p.x)
                          : axis == 2 ? Vector3(p.z, p.x, p.y)
                                      : p;
          rings.push_back(Vertex(pose.position + pose.rotation * local));
        }
        ++count;
      }
    }
    auto at = [&](int ring, int side) {
      // The modulo closes the ring: side 12 is side 0 again.
      return rings[static_cast<std::size_t>(ring * kSides + side % kSides)];
    };
    // Ten rings make nine bands. The middle one joins the two equators: it is the straight wall of
    // a capsule, and has no height for a sphere.
    for (int i = 0; i + 1 < count; ++i) {
      for (int s = 0; s < kSides; ++s) {
        Triangle(at(i, s), at(i, s + 1), at(i + 1, s + 1), pose.position);
        Triangle(at(i, s), at(i + 1, s + 1), at(i + 1, s), pose.position);
      }
    }
  }

  NavSource& out_;
};

// Starts with min above max so that the first corner sets both. A turned box gets the larger
// upright box around it: half extents of 1 turned 45 degrees about y reach 1.41 along x and z.
NavBox Bounds(const physics::Collider& c) {
  physics::ShapeGeometry g = c.WorldGeometry();
  physics::ShapePose pose = c.WorldPose();
  NavBox b{Vector3(std::numeric_limits<float>::max()), Vector3(-std::numeric_limits<float>::max())};
  for (int i = 0; i < 8; ++i) {
    Vector3 h = g.halfExtents;
    Vector3 local((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    Vector3 p = pose.position + pose.rotation * local;
    b.min = glm::min(b.min, p);
    b.max = glm::max(b.max, p);
  }
  return b;
}

}  // namespace

NavSource NavSource::FromScene(engine::Scene& scene) {
  NavSource out;
  out.mapName = scene.name();
  Mesher mesher(out);
  for (engine::GameObject* o : scene.app().AllObjects()) {
    if (!o->activeInHierarchy()) continue;
    // Water, ladders and spawn points are taken before the tests for movement and triggers below,
    // so those tests do not drop them.
    if (auto* water = o->GetComponent<WaterVolume>(); water && water->col) {
      out.water.push_back(Bounds(*water->col));
    }
    if (auto* ladder = o->GetComponent<Ladder>(); ladder && ladder->col) {
      out.ladders.push_back(Bounds(*ladder->col));
    }
    if (o->tag() == "SpawnPoint") out.spawns.push_back(o->transform().position());
    if (MovesOrIsAPlayer(*o)) continue;
    for (physics::Collider* c : o->GetComponents<physics::Collider>()) {
      if (!c->enabled() || c->isTrigger()) continue;
      physics::ShapeGeometry g = c->WorldGeometry();
      if (!g.HasVolume()) continue;
      mesher.Add(g, c->WorldPose());
    }
  }
  return out;
}

std::uint64_t NavSource::Hash() const {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  auto bytes = [&h](const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  // The length goes in ahead of the content, so two boxes of water and one ladder differ from one
  // and two with the same bytes. Raw bytes are hashed, so the element types must have no padding.
  auto sized = [&](const auto& v) {
    std::uint64_t n = v.size();
    bytes(&n, sizeof n);
    if (!v.empty()) bytes(v.data(), v.size() * sizeof v[0]);
  };
  sized(verts);
  sized(tris);
  sized(water);
  sized(ladders);
  sized(spawns);
  return h;
}

}  // namespace hf::bots
