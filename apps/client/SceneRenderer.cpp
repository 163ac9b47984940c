/*
 * Renders one frame of the game world with OpenGL and leaves facts about it for later readers.
 * Draw resets those results, clears the window, sets the camera matrices and clip planes, then
 * draws colliders and other players' bodies, particles, the held weapon over a cleared depth
 * buffer, and last the optional glow. The solid shapes and particles go through DrawMesh, which
 * relies on the program and view-projection that Draw has set. The constructor builds every mesh
 * and shader once, so a GL context must be current from then until after destruction.
 */
#include "client/SceneRenderer.h"

// Must come before the GL headers: glext.h declares its function prototypes only when this is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "client/BodyPose.h"
#include "client/ParticleView.h"
#include "client/WeaponModel.h"
#include "engine/animation/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/effects/BloomEffect.h"
#include "engine/effects/SceneLook.h"
#include "engine/math/MathUtil.h"
#include "engine/particles/ParticleSystem.h"
#include "game/movement/FPSController.h"
#include "game/player/PlayerSkin.h"
#include "game/weapons/Grenade.h"
#include "game/weapons/NetworkWeapon.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "physics/CharacterController.h"
#include "physics/Collider.h"

namespace hf::client {
namespace {

using engine::Color;
using engine::Matrix4;
using engine::Vector3;

// The look of a scene that carries no SceneLook of its own.
constexpr Color kSky{0.55f, 0.65f, 0.78f, 1};
// Kept at unit length because the fragment shader takes its dot product with the normal as a
// cosine without normalising it.
const Vector3 kSun = glm::normalize(Vector3(0.4f, 0.85f, 0.3f));
// Fog begins 25 units from the eye and grows over 120: at 85 units it is (85 - 25) / 120 = 0.5.
constexpr float kAmbient = 0.35f, kFogStart = 25, kFogRange = 120;
constexpr Color kHuman{0.25f, 0.45f, 0.95f, 1};
constexpr Color kZombie{0.35f, 0.75f, 0.25f, 1};
constexpr Color kHumanSkin{0.93f, 0.74f, 0.6f, 1};
constexpr Color kZombieSkin{0.5f, 0.66f, 0.42f, 1};
constexpr Color kGun{0.12f, 0.12f, 0.13f, 1};
constexpr float kFov = 60;
constexpr float kViewWeaponFov = 55;
constexpr float kNameAboveHead = 0.35f;  // a name bar's height over a player's head

Color Scaled(const Color& c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a};
}

// Each skin a shade of its side's colour, so players of one side can be told apart.
float SkinShade(const std::string& skin) {
  // An FNV-1a hash, so a name gives the same shade in every frame. The shade runs from 0.8 to just
  // under 1.2; a remainder of 500 gives 1.0. Two names may share a shade.
  std::uint32_t h = 2166136261u;
  for (char ch : skin) h = (h ^ static_cast<unsigned char>(ch)) * 16777619u;
  return 0.8f + 0.4f * static_cast<float>(h % 1000) / 1000.0f;
}

// Where the player's look points, in degrees below the horizon.
float LookPitch(engine::GameObject& root) {
  engine::Transform* eye = root.transform().Find("PlayerCamera");
  if (!eye) return 0;
  // In the root's own space the y of a unit forward is the sine of its elevation, so y = -0.5
  // gives 30 degrees down. The clamp below keeps a rounding error past 1 from making asin return
  // NaN.
  Vector3 f = root.transform().InverseTransformDirection(eye->forward());
  return glm::degrees(std::asin(std::clamp(-f.y, -1.0f, 1.0f)));
}

// The rotation about the vertical that a player's body stands in.
engine::Quaternion Yaw(const engine::Transform& t) {
  Vector3 f = t.forward();
  f.y = 0;
  // Looking straight up or down leaves no horizontal direction to normalise, so the body falls
  // back to no turn.
  if (glm::length(f) < 1e-4f) return engine::IdentityRotation();
  f = glm::normalize(f);
  // Forward is +z, hence x before z: facing +z gives 0 degrees and facing +x gives 90.
  return glm::angleAxis(std::atan2(f.x, f.z), Vector3(0, 1, 0));
}

// Normals go through the inverse transpose because boxes and cylinders are scaled unevenly; the
// plain model matrix would tilt them off their surfaces.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = mat3(transpose(inverse(uModel))) * aNormal;
  gl_Position = uViewProj * w;
})";

const char* kFragment = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
uniform vec4 uColor;
uniform vec3 uEye;
uniform vec4 uFog;
uniform vec3 uSun;
uniform vec3 uLight;  // ambient, fog start, fog range
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  float light = uLight.x + (1.0 - uLight.x) * max(dot(n, uSun), 0.0) + 0.1 * max(n.y, 0.0);
  vec3 lit = uColor.rgb * light;
  float d = length(vWorld - uEye);
  float fog = clamp((d - uLight.y) / max(uLight.z, 1.0), 0.0, 0.85);
  fragColor = vec4(mix(lit, uFog.rgb, fog), uColor.a);
})";

// A triangle over the whole window, from the vertex index alone.
const char* kScreenVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2);
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";

// The bright parts of the shrunk picture, blurred in the same pass: nine linear fetches
// a texel and a half apart, each the mean of four texels, weighted 1-2-1 each way.
const char* kGlowFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uImage;
uniform float uThreshold;
uniform vec2 uTexel;
out vec4 fragColor;
vec3 Bright(vec2 at) {
  vec3 c = texture(uImage, at).rgb;
  float b = max(max(c.r, c.g), c.b);
  return c * smoothstep(uThreshold, uThreshold + 0.1, b);
}
void main() {
  vec3 sum = vec3(0.0);
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      float w = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0);
      sum += Bright(vUv + vec2(float(x), float(y)) * 1.5 * uTexel) * w;
    }
  }
  fragColor = vec4(sum / 16.0, 1.0);
})";

// The glow, added onto the picture by blending.
const char* kCompositeFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uImage;
uniform float uIntensity;
out vec4 fragColor;
void main() {
  fragColor = vec4(texture(uImage, vUv).rgb * uIntensity, 1.0);
})";

// Throws with the driver's log, cut to 1023 characters, when the source does not compile, so a
// caller never receives an unusable shader.
unsigned Compile(GLenum kind, const char* source) {
  unsigned s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  int ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    throw std::runtime_error(std::string("a shader does not compile: ") + log);
  }
  return s;
}

// Six floats per vertex, position then normal; Upload's stride and offsets and its vertex count
// depend on this layout.
void Push(std::vector<float>& out, Vector3 p, Vector3 n) {
  out.insert(out.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}

// A cube from -0.5 to 0.5, outward faces counter-clockwise.
std::vector<float> CubeData() {
  std::vector<float> out;
  for (int axis = 0; axis < 3; ++axis) {
    for (int sign = -1; sign <= 1; sign += 2) {
      Vector3 n(0);
      n[axis] = static_cast<float>(sign);
      Vector3 u(0), v(0);
      u[(axis + 1) % 3] = 0.5f;
      v[(axis + 2) % 3] = 0.5f;
      // u cross v points along the positive axis, so the negative face swaps them to keep its
      // corners counter-clockwise seen from outside.
      if (sign < 0) std::swap(u, v);
      Vector3 c = n * 0.5f;
      Vector3 q[4] = {c - u - v, c + u - v, c + u + v, c - u + v};
      // Two triangles share the diagonal from corner 0 to 2; six faces make 36 vertices.
      for (int i : {0, 1, 2, 0, 2, 3}) Push(out, q[i], n);
    }
  }
  return out;
}

// A unit-radius sphere.
std::vector<float> SphereData(int rings, int segments) {
  std::vector<float> out;
  auto at = [&](int r, int s) {
    // Ring 0 is the top pole and ring `rings` the bottom one; segment `segments` meets segment 0
    // again to close the ball.
    float theta = static_cast<float>(M_PI) * static_cast<float>(r) / static_cast<float>(rings);
    float phi = 2 * static_cast<float>(M_PI) * static_cast<float>(s) / static_cast<float>(segments);
    return Vector3(std::sin(theta) * std::cos(phi), std::cos(theta),
                   std::sin(theta) * std::sin(phi));
  };
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      Vector3 a = at(r, s), b = at(r + 1, s), c = at(r + 1, s + 1), d = at(r, s + 1);
      // On a unit sphere about the origin each point is its own normal. At the poles one triangle
      // of each pair has no area. 12 rings of 18 segments give 1296 vertices.
      for (Vector3 p : {a, c, b, a, d, c}) Push(out, p, p);
    }
  }
  return out;
}

// A unit-radius open cylinder along y from -1 to 1.
std::vector<float> CylinderData(int segments) {
  std::vector<float> out;
  for (int s = 0; s < segments; ++s) {
    float a0 = 2 * static_cast<float>(M_PI) * static_cast<float>(s) / static_cast<float>(segments);
    float a1 =
        2 * static_cast<float>(M_PI) * static_cast<float>(s + 1) / static_cast<float>(segments);
    // Each edge's normal points straight out and is shared with the next strip, so the side shades
    // as round rather than faceted. There are no caps: Draw closes the ends with spheres.
    Vector3 n0(std::cos(a0), 0, std::sin(a0)), n1(std::cos(a1), 0, std::sin(a1));
    Vector3 p[4] = {n0 + Vector3(0, -1, 0), n1 + Vector3(0, -1, 0), n1 + Vector3(0, 1, 0),
                    n0 + Vector3(0, 1, 0)};
    Vector3 n[4] = {n0, n1, n1, n0};
    for (int i : {0, 2, 1, 0, 3, 2}) Push(out, p[i], n[i]);
  }
  return out;
}

// The scene's own look, if one of its objects carries it.
const engine::SceneLook* FindLook(engine::App& app) {
  // The first active one in the list wins. Null is a normal answer, and Draw then uses the
  // constants above.
  for (engine::GameObject* o : app.AllObjects()) {
    if (!o || !o->activeInHierarchy()) continue;
    if (auto* look = o->GetComponent<engine::SceneLook>()) return look;
  }
  return nullptr;
}

// The side of the player an object belongs to, from the tag on it or above it.
const engine::GameObject* PlayerRoot(const engine::GameObject& object) {
  // The walk starts at the object itself, so a player's root returns itself. Draw relies on that
  // to draw one body per player and not one per child.
  for (const engine::Transform* t = &object.transform(); t; t = t->parent()) {
    const std::string& tag = t->gameObject().tag();
    if (tag == "Human" || tag == "Zombie") return &t->gameObject();
  }
  return nullptr;
}

// `what` names the program in the error: "a shader program", "the scene shader".
unsigned Link(const char* vertex, const char* fragment, const char* what = "a shader program") {
  unsigned program = glCreateProgram();
  unsigned vs = Compile(GL_VERTEX_SHADER, vertex), fs = Compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // GL only marks an attached shader for deletion here and frees it with the program, so the
  // program owns both from now on.
  glDeleteShader(vs);
  glDeleteShader(fs);
  int ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) throw std::runtime_error(std::string(what) + " does not link");
  return program;
}

}  // namespace

// The fallback for surfaces the scene's look gives no colour; an unknown tag is light grey.
Color SurfaceColor(const std::string& tag) {
  if (tag == "Concrete") return {0.62f, 0.62f, 0.6f, 1};
  if (tag == "Grass") return {0.33f, 0.58f, 0.26f, 1};
  if (tag == "Wood") return {0.6f, 0.42f, 0.24f, 1};
  if (tag == "Dirt") return {0.45f, 0.34f, 0.22f, 1};
  if (tag == "Metal") return {0.5f, 0.56f, 0.64f, 1};
  return {0.72f, 0.72f, 0.72f, 1};
}

SceneRenderer::SceneRenderer() {
  program_ = Link(kVertex, kFragment, "the scene shader");
  // Locations are fixed once a program is linked, so they are looked up here and not each frame.
  uModel_ = glGetUniformLocation(program_, "uModel");
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  uColor_ = glGetUniformLocation(program_, "uColor");
  uEye_ = glGetUniformLocation(program_, "uEye");
  uFog_ = glGetUniformLocation(program_, "uFog");
  uSun_ = glGetUniformLocation(program_, "uSun");
  uLight_ = glGetUniformLocation(program_, "uLight");
  Upload(cube_, CubeData());
  Upload(sphere_, SphereData(12, 18));
  Upload(cylinder_, CylinderData(18));
  glow_ = Link(kScreenVertex, kGlowFragment);
  composite_ = Link(kScreenVertex, kCompositeFragment);
  // The passes' texture units never change: set once.
  for (unsigned p : {glow_, composite_}) {
    // glUniform calls act on the program in use, so each must be bound before its sampler is set.
    // Unit 0 is the one Bloom activates.
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "uImage"), 0);
  }
  glUseProgram(0);
  uThreshold_ = glGetUniformLocation(glow_, "uThreshold");
  uTexel_ = glGetUniformLocation(glow_, "uTexel");
  uIntensity_ = glGetUniformLocation(composite_, "uIntensity");
  // Holds no attributes, since the screen triangle comes from the vertex index, but a core profile
  // context still refuses to draw without a vertex array bound.
  glGenVertexArrays(1, &screenVao_);
}

void SceneRenderer::Resize(Target& t, int width, int height) {
  // An fbo of 0 means the target was never made. An unchanged size returns here, so textures are
  // rebuilt only when the window's size changes.
  if (t.fbo && t.width == width && t.height == height) return;
  if (t.fbo) {
    glDeleteFramebuffers(1, &t.fbo);
    glDeleteTextures(1, &t.texture);
  }
  t.width = width;
  t.height = height;
  glGenTextures(1, &t.texture);
  glBindTexture(GL_TEXTURE_2D, t.texture);
  // The null pointer reserves storage without filling it; a pass must draw into the texture before
  // anything samples it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  // The default filter expects mipmaps, and without them the texture would be incomplete and
  // sample as black. Linear filtering also gives the blur its four-texel means.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Clamping keeps the blur at one edge from picking up light from the opposite edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void SceneRenderer::Bloom(int width, int height, float intensity, float threshold) {
  // A quarter of the size each way: a glow is soft, and the passes cost a sixteenth.
  int hw = std::max(1, width / 4), hh = std::max(1, height / 4);
  // A 1920 by 1080 window gives two targets of 480 by 270. Two are needed because a pass must not
  // sample the texture it is drawing into.
  Resize(small_, hw, hh);
  Resize(glowTarget_, hw, hh);
  glDisable(GL_DEPTH_TEST);
  // The picture as drawn, shrunk into a texture.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, small_.fbo);
  glBlitFramebuffer(0, 0, width, height, 0, 0, hw, hh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindVertexArray(screenVao_);
  glActiveTexture(GL_TEXTURE0);
  // Sets the target, its viewport, the program and the source together; uniforms must be set after
  // it, since they go to the program then in use.
  auto pass = [&](unsigned program, const Target& into, unsigned from) {
    glBindFramebuffer(GL_FRAMEBUFFER, into.fbo);
    glViewport(0, 0, into.width, into.height);
    glUseProgram(program);
    glBindTexture(GL_TEXTURE_2D, from);
  };
  // One pass for the bright parts and their blur, so that the glow is drawn into one small
  // texture only.
  pass(glow_, glowTarget_, small_.texture);
  glUniform1f(uThreshold_, std::clamp(threshold, 0.0f, 1.0f));
  glUniform2f(uTexel_, 1.0f / static_cast<float>(hw), 1.0f / static_cast<float>(hh));
  // Vertices 0, 1 and 2 land at (-1,-1), (3,-1) and (-1,3) in clip space, one triangle that covers
  // the whole window with texture coordinates 0 to 1 across it.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Added onto the window's picture, before the HUD is drawn over it.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, width, height);
  glUseProgram(composite_);
  glUniform1f(uIntensity_, std::max(0.0f, intensity));
  glBindTexture(GL_TEXTURE_2D, glowTarget_.texture);
  glEnable(GL_BLEND);
  // Source plus destination: black in the glow leaves the picture unchanged, and the alpha value
  // plays no part.
  glBlendFunc(GL_ONE, GL_ONE);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisable(GL_BLEND);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindVertexArray(0);
  glUseProgram(0);
}

SceneRenderer::~SceneRenderer() {
  for (Mesh* m : {&cube_, &sphere_, &cylinder_}) {
    glDeleteBuffers(1, &m->vbo);
    glDeleteVertexArrays(1, &m->vao);
  }
  for (Target* t : {&small_, &glowTarget_}) {
    // Targets are made on the first Bloom, so they may never have existed.
    if (!t->fbo) continue;
    glDeleteFramebuffers(1, &t->fbo);
    glDeleteTextures(1, &t->texture);
  }
  glDeleteVertexArrays(1, &screenVao_);
  for (unsigned p : {program_, glow_, composite_}) glDeleteProgram(p);
}

void SceneRenderer::Upload(Mesh& mesh, const std::vector<float>& data) {
  glGenVertexArrays(1, &mesh.vao);
  glGenBuffers(1, &mesh.vbo);
  glBindVertexArray(mesh.vao);
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
               GL_STATIC_DRAW);
  // Slots 0 and 1 match the layout locations in the vertex shader. A vertex takes 24 bytes, with
  // its normal 12 bytes in.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                        reinterpret_cast<void*>(3 * sizeof(float)));
  glEnableVertexAttribArray(1);
  // The vertex array has recorded the buffer and both attributes, so DrawMesh needs to bind
  // nothing else.
  glBindVertexArray(0);
  mesh.count = static_cast<int>(data.size() / 6);
}

// Needs the scene program in use with its view-projection already set. `model` takes the unit mesh
// to world space, so its scale sets the shape's size. Each call is one draw call, counted in
// `shapes_`.
void SceneRenderer::DrawMesh(const Mesh& mesh, const Matrix4& model, const Color& color) {
  glUniformMatrix4fv(uModel_, 1, GL_FALSE, glm::value_ptr(model));
  glUniform4f(uColor_, color.r, color.g, color.b, color.a);
  glBindVertexArray(mesh.vao);
  glDrawArrays(GL_TRIANGLES, 0, mesh.count);
  ++shapes_;
}

bool SceneRenderer::Draw(engine::App& app, int width, int height) {
  // Everything a caller can read about the frame is reset before any early return, so a frame
  // without a camera reports no players, weapon or flash.
  shapes_ = 0;
  bodies_ = bodiesDrawn_ = particles_ = 0;
  weaponBox_ = {};
  flash_ = false;
  players_.clear();
  bloom_ = false;
  engine::GameObject* camera = app.FindWithTag("MainCamera");
  const engine::SceneLook* look = FindLook(app);
  const Color sky = look ? look->sky : kSky;
  auto* bloom = camera ? camera->GetComponent<engine::BloomEffect>() : nullptr;
  bloom_ = bloom && bloom->enabled() && camera->activeInHierarchy();
  glViewport(0, 0, width, height);
  // Cleared before the camera check, so a frame without a camera shows plain sky and not the
  // previous picture.
  glClearColor(sky.r, sky.g, sky.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!camera) return false;

  const engine::Transform& ct = camera->transform();
  Vector3 eye = ct.position();
  eye_ = eye;
  Matrix4 view = glm::lookAt(eye, eye + ct.forward(), ct.up());
  // The engine's forward is +z and right is +x; a right-handed view looks down -z, so
  // mirror x to keep right on the right.
  view = glm::scale(Matrix4(1), Vector3(-1, 1, 1)) * view;
  // A height of 0, as of a collapsed window, must not divide.
  float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1));
  Matrix4 proj = glm::perspective(glm::radians(kFov), aspect, 0.05f, 500.0f);
  viewProjection_ = proj * view;
  // The six planes of the view, inward, for skipping what lies wholly outside it.
  {
    // glm stores columns, so the transpose makes m[i] a row. A point is inside when -w <= x <= w,
    // that is when row 3 plus row 0 and row 3 minus row 0 both give at least 0; y and z work
    // alike.
    Matrix4 m = glm::transpose(viewProjection_);
    engine::Vector4 rows[4] = {m[0], m[1], m[2], m[3]};
    for (int i = 0; i < 3; ++i) {
      planes_[2 * i] = rows[3] + rows[i];
      planes_[2 * i + 1] = rows[3] - rows[i];
    }
    // With a unit normal, the plane's value at a point is a distance in world units, which InView
    // can compare with a radius.
    for (engine::Vector4& p : planes_) p /= glm::length(Vector3(p));
  }
  // The player the camera hangs under gets no body or name bar, only the held weapon. Null when
  // the camera belongs to no player, and then every player gets a body.
  const engine::GameObject* ownPlayer = PlayerRoot(*camera);

  // Enabled each frame because both Bloom and the end of this method turn it off.
  glEnable(GL_DEPTH_TEST);
  // No face culling: the x mirror turns windings around, and open shapes show both sides.
  glUseProgram(program_);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProjection_));
  glUniform3f(uEye_, eye.x, eye.y, eye.z);
  glUniform4f(uFog_, sky.r, sky.g, sky.b, 1);
  {
    Vector3 sun = look ? look->sunDirection : kSun;
    // A direction of almost no length cannot be normalised, so the default sun stands in.
    sun = glm::length(sun) > 1e-4f ? glm::normalize(sun) : kSun;
    glUniform3f(uSun_, sun.x, sun.y, sun.z);
    glUniform3f(uLight_, look ? std::clamp(look->ambient, 0.0f, 1.0f) : kAmbient,
                look ? look->fogStart : kFogStart, look ? look->fogRange : kFogRange);
  }

  systems_.clear();
  for (engine::GameObject* o : app.AllObjects()) {
    if (!o || !o->activeInHierarchy()) continue;
    // Particles go over the solid shapes, after them (a buff's flames sit on a player).
    for (engine::ParticleSystem* ps : o->GetComponents<engine::ParticleSystem>())
      systems_.push_back(ps);
    const engine::GameObject* player = PlayerRoot(*o);
    // Only the tagged root draws the body; the objects below it find the same root and are skipped
    // further down.
    if (player && player == o && player != ownPlayer) {
      Vector3 head = DrawBody(*o);
      players_.push_back(
          {o->name(), head, head + Vector3(0, kNameAboveHead, 0), o->tag() == "Zombie"});
    }
    // A player's colliders are its hit boxes and its capsule: the body stands for them
    // (and the camera sits inside its own).
    if (player) continue;
    // A thrown grenade in flight (its collider is only a trigger): a small ball, reddish
    // for fire, pale blue for frost.
    if (auto* grenade = o->GetComponent<Grenade>()) {
      engine::GameObject* model = grenade->visualModel.Get();
      if (model && model->activeInHierarchy() && InView(model->transform().position(), 0.2f)) {
        Color c = grenade->buffName == "Freeze" ? Color{0.55f, 0.75f, 0.95f, 1}
                                                : Color{0.7f, 0.25f, 0.15f, 1};
        DrawMesh(sphere_,
                 glm::scale(glm::translate(Matrix4(1), model->transform().position()),
                            Vector3(0.09f)),
                 c);
      }
    }
    for (physics::Collider* c : o->GetComponents<physics::Collider>()) {
      if (!c->enabled() || c->isTrigger()) continue;
      physics::ShapeGeometry g = c->WorldGeometry();
      if (!g.HasVolume()) continue;
      physics::ShapePose pose = c->WorldPose();
      // The radius of a ball around the shape at any rotation: half extents of 1, 2 and 2 give 3,
      // and a capsule of radius 0.5 and half segment 1 gives 1.5.
      float reach = g.kind == physics::ShapeGeometry::Kind::Box ? glm::length(g.halfExtents)
                                                                : g.radius + g.halfSegment;
      if (!InView(pose.position, reach)) continue;
      // The scene's own colour for the tag comes first and SurfaceColor fills the gaps.
      const Color* own = look ? look->ColorOf(o->tag()) : nullptr;
      Color color = own ? *own : SurfaceColor(o->tag());
      Matrix4 placed = glm::translate(Matrix4(1), pose.position) * glm::mat4_cast(pose.rotation);
      using Kind = physics::ShapeGeometry::Kind;
      if (g.kind == Kind::Box) {
        // The cube mesh has edges of 1, so half extents are doubled; the sphere and cylinder
        // meshes reach 1 from their centre and take radius and half segment as they are.
        DrawMesh(cube_, glm::scale(placed, g.halfExtents * 2.0f), color);
      } else if (g.kind == Kind::Sphere) {
        DrawMesh(sphere_, glm::scale(placed, Vector3(g.radius)), color);
      } else {
        // The capsule's axis turned onto y, then a cylinder and two end spheres.
        Matrix4 along = placed;
        // The cylinder mesh runs along y. This turn sends y to -x and the next sends y to z; the
        // sign does not matter because a capsule is the same at both ends.
        if (g.axis == 0) along = glm::rotate(placed, glm::radians(90.0f), Vector3(0, 0, 1));
        if (g.axis == 2) along = glm::rotate(placed, glm::radians(90.0f), Vector3(1, 0, 0));
        DrawMesh(cylinder_, glm::scale(along, Vector3(g.radius, g.halfSegment, g.radius)), color);
        // The spheres sit on the cylinder's ends, so the whole capsule is 2 * (halfSegment +
        // radius) long.
        for (float end : {-g.halfSegment, g.halfSegment}) {
          DrawMesh(sphere_,
                   glm::scale(glm::translate(along, Vector3(0, end, 0)), Vector3(g.radius)), color);
        }
      }
    }
  }
  DrawParticles();
  // Has to follow the particles: it clears the depth buffer, after which nothing in the scene
  // could hide them.
  if (ownPlayer) DrawViewWeapon(*const_cast<engine::GameObject*>(ownPlayer), view, aspect, width,
                                height);
  glBindVertexArray(0);
  glUseProgram(0);
  glDisable(GL_DEPTH_TEST);
  // `bloom_` is true only if the component was found, so the pointer is not null here.
  if (bloom_) Bloom(width, height, bloom->intensity, bloom->threshold);
  return true;
}

bool SceneRenderer::InView(const Vector3& centre, float radius) const {
  // A ball is out once it lies wholly beyond one plane: with radius 1.8, a centre 2 units outside
  // is dropped and one 1.5 outside is kept. Near a corner of the view a ball may pass without
  // being visible, which costs a draw but loses nothing.
  for (const engine::Vector4& p : planes_)
    if (glm::dot(Vector3(p), centre) + p.w < -radius) return false;
  return true;
}

// Poses and draws one player and returns the head's place in the world, also when the body is out
// of view, so that Draw can list every other player.
Vector3 SceneRenderer::DrawBody(engine::GameObject& root) {
  BodyPoseInput in;
  in.zombie = root.tag() == "Zombie";
  if (auto* a = root.GetComponent<engine::Animator>(); a && a->controller() && a->layerCount()) {
    engine::AnimatorStateInfo state = a->GetCurrentAnimatorStateInfo(0);
    in.motion = MotionOfState(state.name);
    in.cycle = state.normalizedTime;
  }
  // Lying down comes from the controller's state and replaces the animator's motion, except for a
  // dead player, who keeps the death pose.
  if (auto* fps = root.GetComponent<FPSController>();
      fps && fps->state == 2 && in.motion != BodyMotion::Dead)
    in.motion = BodyMotion::Prone;
  in.lookPitch = LookPitch(root);

  // The third-person weapon shown in the hands, and how far its muzzle reaches.
  auto* weapons = root.GetComponent<PlayerWeaponManager>();
  float gunLength = 0;
  if (!in.zombie && weapons) {
    for (const auto& w : weapons->networkWeapons) {
      NetworkWeapon* nw = w.Get();
      if (!nw || !nw->gameObject().activeInHierarchy()) continue;
      engine::Transform* tip = nw->muzzleFlashPoint.Get();
      // The muzzle's forward offset serves as the gun's length, 0.3 without a muzzle point. The
      // lower bound stays above 0 because a length of 0 means unarmed below. If several weapons
      // are active, the last one counts.
      gunLength = std::clamp(tip ? tip->localPosition().z : 0.3f, 0.15f, 0.9f);
    }
  }
  in.armed = gunLength > 0;

  PosedBody body = PoseBody(in);
  const engine::Transform& t = root.transform();
  // The body stands on the bottom of the player's capsule.
  Vector3 feet = t.position();
  if (auto* capsule = root.GetComponent<physics::CharacterController>()) {
    // The pose is the capsule's centre: at height 1.0 with half segment 0.5 and radius 0.4 the
    // feet are at 0.1. Without a capsule the root's own position is used.
    physics::ShapeGeometry g = capsule->WorldGeometry();
    feet.y = capsule->WorldPose().position.y - g.halfSegment - g.radius;
  }
  // Counts every body considered, while `bodiesDrawn_` counts those that pass the view test.
  ++bodies_;
  // A body wholly out of view is not drawn; its name bar still needs its head.
  if (!InView(feet + Vector3(0, 1, 0), 1.8f)) return feet + Vector3(0, 1.75f, 0);
  // Only the turn about the vertical is applied, so the body stays upright if the root tilts; the
  // look's pitch reaches the pose through `in.lookPitch`.
  Matrix4 placed = glm::translate(Matrix4(1), feet) * glm::mat4_cast(Yaw(t));
  auto* skin = root.GetComponent<PlayerSkin>();
  float shade = SkinShade(skin ? skin->currentSkin : root.name());
  Color shirt = Scaled(in.zombie ? kZombie : kHuman, shade);
  Color trousers = Scaled(shirt, 0.55f);
  Color bare = in.zombie ? kZombieSkin : kHumanSkin;
  for (const BodyPart& part : body.parts) {
    Color c = part.material == BodyMaterial::Skin       ? bare
              : part.material == BodyMaterial::Trousers ? trousers
                                                        : shirt;
    DrawMesh(part.sphere ? sphere_ : cube_, placed * part.model, c);
  }
  if (in.armed) {
    // The gun starts 0.12 behind the hand and ends at the muzzle, where the flash is placed.
    Vector3 from = body.rightHand - body.aim * 0.12f;
    Vector3 to = body.rightHand + body.aim * gunLength;
    DrawMesh(cube_, placed * SegmentBox(from, to, 0.05f, 0.09f), kGun);
    // `weapons` cannot be null here, since only a weapon found through it sets `in.armed`.
    if (weapons->muzzleFlash && weapons->muzzleFlash->activeInHierarchy()) {
      Matrix4 at = glm::translate(Matrix4(1), to) * glm::mat4_cast(engine::math::LookRotation(
                                                       body.aim, Vector3(0, 1, 0)));
      for (const WeaponPiece& p : MuzzleFlashShape(0))
        DrawMesh(p.sphere ? sphere_ : cube_, placed * at * glm::scale(p.model, Vector3(1.5f)),
                 p.color);
    }
  }
  ++bodiesDrawn_;
  // The head is in body space; the w of 1 makes the translation to the feet apply.
  return Vector3(placed * engine::Vector4(body.head, 1));
}

void SceneRenderer::DrawParticles() {
  for (engine::ParticleSystem* ps : systems_) {
    if (!ps->enabled() || !ps->IsAlive(false)) continue;
    // Filled by position, so the order must follow ParticleTimes: duration, lifetime, looping,
    // age.
    ParticleTimes times{ps->duration, ps->startLifetime, ps->looping, ps->playTime()};
    // The address stays the same while the system lives, so its spray does not jump between
    // frames, and it differs from that of other live systems. The shift drops low bits that
    // alignment tends to leave at zero.
    auto seed = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(ps) >> 4);
    const engine::GameObject& o = ps->gameObject();
    const engine::Transform& t = o.transform();
    if (!InView(t.position(), 8)) continue;  // a burst's reach
    // The object's scale is left out, so speeds and sizes stay in world units.
    Matrix4 placed = glm::translate(Matrix4(1), t.position()) * glm::mat4_cast(t.rotation());
    for (const ParticleDot& d : LiveParticles(KindOfEffect(o), times, seed)) {
      // The fall is subtracted after the turn into world space, so particles drop straight down
      // however the effect is rotated.
      Vector3 at = Vector3(placed * engine::Vector4(d.position, 1)) - Vector3(0, d.drop, 0);
      DrawMesh(cube_, glm::scale(glm::translate(Matrix4(1), at), Vector3(d.size)), d.color);
      ++particles_;
    }
  }
}

void SceneRenderer::DrawViewWeapon(engine::GameObject& player, const Matrix4& view, float aspect,
                                   int width, int height) {
  auto* weapons = player.GetComponent<PlayerWeaponManager>();
  LocalWeapon* held = weapons ? weapons->GetCurrentLocalWeapon() : nullptr;
  // With no weapon shown, `weaponBox_` and `flash_` keep the empty values Draw gave them.
  if (!held || !held->gameObject().activeInHierarchy()) return;
  const engine::Transform& t = held->gameObject().transform();
  engine::Transform* tip = held->muzzleFlashPoint.Get();
  Vector3 muzzle = tip ? tip->localPosition() : Vector3(0);

  // Its own projection with a near plane close to the eye, over whatever the scene put
  // in front: the weapon never dips into a wall.
  Matrix4 proj = glm::perspective(glm::radians(kViewWeaponFov), aspect, 0.01f, 10.0f);
  Matrix4 viewProj = proj * view;
  // Only depth is cleared: the scene's picture stays, and the weapon's own pieces still hide each
  // other correctly.
  glClear(GL_DEPTH_BUFFER_BIT);
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  Matrix4 placed = glm::translate(Matrix4(1), t.position()) * glm::mat4_cast(t.rotation());
  // The model's animator state moves it: drawn up from below, dipped and tilted through a
  // reload, kicked back by a shot.
  if (engine::Animator* a = held->gameObject().GetComponent<engine::Animator>();
      a && a->controller() && a->layerCount()) {
    engine::AnimatorStateInfo state = a->GetCurrentAnimatorStateInfo(0);
    // Normalised time can run past 1, so the clamp holds a finished state at its end position.
    float k = std::clamp(state.normalizedTime, 0.0f, 1.0f);
    float drop = 0, tilt = 0, back = 0;
    // Rises fast and then settles: 0.25 below at the start, 0.0625 halfway, 0 at the end.
    if (state.IsName("Draw")) drop = 0.25f * (1 - k) * (1 - k);
    if (state.IsName("Reload") || state.IsTag("Reload")) {
      // Half a sine wave, so the weapon starts and ends in place; the full dip of 0.12 and tilt of
      // 35 degrees come at k = 0.5.
      float s = std::sin(static_cast<float>(M_PI) * k);
      drop = 0.12f * s;
      tilt = 35 * s;
    }
    if (state.IsName("Fire") || state.IsName("Shoot")) back = 0.04f * (1 - k);
    // The shift runs along the weapon's own axes, with -z as backwards, and the tilt turns it
    // about its own origin before the shift.
    placed = glm::translate(placed, Vector3(0, -drop, -back)) *
             glm::rotate(Matrix4(1), glm::radians(tilt), Vector3(1, 0, 0));
  }
  // Starts inside out, with the minimum at the far corner and the maximum at 0, so that points
  // within the window shrink and grow it to fit.
  ScreenBox box{static_cast<float>(width), static_cast<float>(height), 0, 0};
  auto note = [&](const Matrix4& model) {
    // The three bits choose the sign on x, y and z: corner 5 is (0.5, -0.5, 0.5).
    for (int corner = 0; corner < 8; ++corner) {
      Vector3 c((corner & 1) ? 0.5f : -0.5f, (corner & 2) ? 0.5f : -0.5f,
                (corner & 4) ? 0.5f : -0.5f);
      engine::Vector4 clip = viewProj * model * engine::Vector4(c, 1);
      // Corners level with or behind the eye have no usable projection and are left out.
      if (clip.w <= 1e-4f) continue;
      float x = (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width);
      float y = (0.5f - clip.y / clip.w * 0.5f) * static_cast<float>(height);
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
    }
  };
  for (const WeaponPiece& p : WeaponShape(held->type_weapon, tip ? &muzzle : nullptr)) {
    DrawMesh(p.sphere ? sphere_ : cube_, placed * p.model, p.color);
    note(placed * p.model);
  }
  box.x0 = std::clamp(box.x0, 0.0f, static_cast<float>(width));
  box.x1 = std::clamp(box.x1, 0.0f, static_cast<float>(width));
  box.y0 = std::clamp(box.y0, 0.0f, static_cast<float>(height));
  box.y1 = std::clamp(box.y1, 0.0f, static_cast<float>(height));
  weaponBox_ = box;
  // The flash object is moved onto the held weapon's muzzle point and shown for a moment
  // at each shot.
  if (weapons->muzzleFlash && weapons->muzzleFlash->activeInHierarchy()) {
    const engine::Transform& f = weapons->muzzleFlash->transform();
    // The position is the flash object's, but the facing is the held weapon's; the object's own z
    // angle goes in as the roll.
    Matrix4 at = glm::translate(Matrix4(1), f.position()) * glm::mat4_cast(t.rotation());
    float roll = f.localEulerAngles().z;
    for (const WeaponPiece& p : MuzzleFlashShape(roll))
      DrawMesh(p.sphere ? sphere_ : cube_, at * p.model, p.color);
    flash_ = true;
  }
  // Puts the scene's projection back, so that a DrawMesh call after this one does not use the
  // weapon's narrower view.
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProjection_));
}

}  // namespace hf::client
