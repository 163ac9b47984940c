// Draws what the current scene holds, reading it only: every solid collider as shaded
// geometry coloured by its surface tag, the other players as posed bodies coloured by
// their side, the live particles of the particle systems, and over it all the held
// first-person weapon with its muzzle flash; seen from the object tagged "MainCamera",
// with one directional light and distance fog, in the sky, light and palette of the
// scene's SceneLook when it has one.
#pragma once

#include <string>
#include <vector>

#include "engine/math/Types.h"

namespace hf::engine {
class App;
class GameObject;
class ParticleSystem;
}  // namespace hf::engine

namespace hf::client {

// A player seen this frame, for the name bars drawn over the picture.
struct SeenPlayer {
  std::string name;
  engine::Vector3 head{0};
  engine::Vector3 bar{0};  // where the name bar goes, over the head
  bool zombie = false;
};

// A rectangle in window pixels (top-left origin); empty when nothing was drawn.
struct ScreenBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

class SceneRenderer {
 public:
  // Needs a current OpenGL 3.3 context; throws std::runtime_error when a shader fails.
  SceneRenderer();
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  // Clears to the sky and draws the scene; returns whether a camera was found.
  bool Draw(engine::App& app, int width, int height);
  // From the last Draw: the view-projection, and the players other than the camera's own.
  const engine::Matrix4& viewProjection() const { return viewProjection_; }
  const engine::Vector3& eye() const { return eye_; }
  const std::vector<SeenPlayer>& players() const { return players_; }
  // Solid shapes drawn in the last frame.
  int shapesDrawn() const { return shapes_; }
  // Whether the last frame went through the bloom pass (the camera's effect is on).
  bool bloomDrawn() const { return bloom_; }
  // From the last frame: the other players' bodies posed (and those of them in view,
  // drawn), the particles, and where on the window the first-person weapon and its
  // muzzle flash were drawn. Shapes wholly out of view are skipped.
  int bodies() const { return bodies_; }
  int bodiesDrawn() const { return bodiesDrawn_; }
  int particlesDrawn() const { return particles_; }
  const ScreenBox& weaponBox() const { return weaponBox_; }
  bool muzzleFlashDrawn() const { return flash_; }

 private:
  struct Mesh {
    unsigned vao = 0, vbo = 0;
    int count = 0;
  };
  void Upload(Mesh& mesh, const std::vector<float>& data);
  void DrawMesh(const Mesh& mesh, const engine::Matrix4& model, const engine::Color& color);
  // A remote player's posed body and the weapon in its hands; returns its head.
  engine::Vector3 DrawBody(engine::GameObject& root);
  // The live particles of the systems met while drawing the shapes.
  void DrawParticles();
  std::vector<engine::ParticleSystem*> systems_;
  // The held first-person weapon, over the scene (depth cleared); notes its screen box.
  void DrawViewWeapon(engine::GameObject& player, const engine::Matrix4& view, float aspect,
                      int width, int height);

  // The bloom pass: the drawn scene shrunk to a quarter of the size, its bright parts
  // blurred there in one pass, and that glow added onto the window (the HUD comes after).
  struct Target {
    unsigned fbo = 0, texture = 0;
    int width = 0, height = 0;
  };
  void Resize(Target& target, int width, int height);
  void Bloom(int width, int height, float intensity, float threshold);
  unsigned glow_ = 0, composite_ = 0, screenVao_ = 0;
  int uThreshold_ = -1, uTexel_ = -1, uIntensity_ = -1;
  Target small_, glowTarget_;
  bool bloom_ = false;

  unsigned program_ = 0;
  int uModel_ = -1, uViewProj_ = -1, uColor_ = -1, uEye_ = -1, uFog_ = -1, uSun_ = -1, uLight_ = -1;
  Mesh cube_, sphere_, cylinder_;
  engine::Matrix4 viewProjection_{1};
  std::vector<SeenPlayer> players_;
  engine::Vector3 eye_{0};
  int shapes_ = 0;
  int bodies_ = 0, bodiesDrawn_ = 0, particles_ = 0;
  engine::Vector4 planes_[6];
  bool InView(const engine::Vector3& centre, float radius) const;
  ScreenBox weaponBox_;
  bool flash_ = false;
};

// The colour of a surface tag ("Concrete", "Grass", "Wood", "Dirt", "Metal"; others grey).
engine::Color SurfaceColor(const std::string& tag);

}  // namespace hf::client
