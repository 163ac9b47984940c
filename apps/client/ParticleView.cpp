#include "client/ParticleView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/weapons/ParticleReturnToPool.h"

namespace hf::client {
namespace {

using engine::Color;
using engine::Vector3;

struct Look {
  int count;   // particles per second of emission (a burst: per play)
  bool burst;  // all born within the emission, counted per play
  float speedMin, speedMax;
  float spread;   // 0: straight along +z, 1: every way
  float gravity;  // units per second squared, downwards
  float drag;     // per second
  float sizeStart, sizeEnd;
  Color start, end;
  Vector3 bias{0};  // a drift added to every direction (flames rise)
};

Look LookOf(ParticleKind kind) {
  // In the order of Look's fields: count, burst, speed from and to, spread, gravity, drag,
  // size at birth and at death, then the colour at birth and at death (and the drift).
  // clang-format off
  switch (kind) {
    case ParticleKind::Blood:      return {16, true,  1.5f, 3.5f, 0.45f,  9.8f, 1.0f, 0.06f, 0.03f,
                                           {0.75f, 0.03f, 0.03f, 1}, {0.4f, 0.0f, 0.0f, 1}};
    case ParticleKind::Dirt:       return {12, true,  1.5f, 3.0f, 0.5f,   9.8f, 1.0f, 0.06f, 0.04f,
                                           {0.45f, 0.35f, 0.22f, 1}, {0.35f, 0.28f, 0.2f, 1}};
    case ParticleKind::Dust:       return {8,  true,  0.3f, 0.8f, 0.8f,   0.0f, 2.0f, 0.08f, 0.3f,
                                           {0.7f, 0.66f, 0.6f, 1}, {0.8f, 0.78f, 0.75f, 1}};
    case ParticleKind::FireBurst:  return {48, true,  4.0f, 9.0f, 1.0f,  -1.0f, 2.5f, 0.35f, 0.7f,
                                           {2.2f, 1.5f, 0.4f, 1}, {0.35f, 0.2f, 0.15f, 1}};
    case ParticleKind::FrostBurst: return {48, true,  4.0f, 9.0f, 1.0f,   0.0f, 2.5f, 0.3f,  0.6f,
                                           {1.3f, 1.8f, 2.4f, 1}, {0.7f, 0.85f, 1.0f, 1}};
    case ParticleKind::Splash:     return {20, true,  1.5f, 3.0f, 0.35f,  9.8f, 0.5f, 0.07f, 0.04f,
                                           {0.85f, 0.92f, 1.0f, 1}, {0.6f, 0.75f, 0.95f, 1}};
    case ParticleKind::Flames:     return {24, false, 0.2f, 0.6f, 1.0f,  -2.5f, 1.0f, 0.14f, 0.04f,
                                           {2.0f, 1.2f, 0.3f, 1}, {1.2f, 0.3f, 0.1f, 1},
                                           {0, 0.5f, 0}};
    case ParticleKind::Frost:      return {16, false, 0.2f, 0.5f, 1.0f,  -0.5f, 1.0f, 0.07f, 0.03f,
                                           {1.2f, 1.6f, 2.0f, 1}, {0.8f, 0.9f, 1.0f, 1}};
    case ParticleKind::Smoke:      break;
  }
  return                                  {10, true,  0.3f, 0.9f, 1.0f,  -0.5f, 1.0f, 0.1f,  0.3f,
                                           {0.5f, 0.5f, 0.5f, 1}, {0.7f, 0.7f, 0.7f, 1}};
  // clang-format on
}

// A small fixed hash: the same particle gets the same numbers every frame.
float Unit(std::uint32_t seed, std::uint32_t index, std::uint32_t salt) {
  std::uint32_t h = seed * 0x9E3779B1u ^ (index + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000);
}

Color Mix(const Color& a, const Color& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

bool NameHas(const engine::GameObject& object, const char* word) {
  for (const engine::Transform* t = &object.transform(); t; t = t->parent())
    if (t->gameObject().name().find(word) != std::string::npos) return true;
  return false;
}

}  // namespace

ParticleKind KindOfEffect(const engine::GameObject& object) {
  const engine::GameObject* pooled = &object;
  for (const engine::Transform* t = &object.transform(); t; t = t->parent()) {
    if (auto* r = t->gameObject().GetComponent<ParticleReturnToPool>()) {
      pooled = &t->gameObject();
      if (r->particleType == ParticleType::Blood) return ParticleKind::Blood;
      return &object == pooled ? ParticleKind::Dirt : ParticleKind::Dust;
    }
  }
  bool fire = NameHas(object, "Fire"), frost = NameHas(object, "Freeze");
  bool buff = NameHas(object, "Buff");
  if (fire) return buff ? ParticleKind::Flames : ParticleKind::FireBurst;
  if (frost) return buff ? ParticleKind::Frost : ParticleKind::FrostBurst;
  if (NameHas(object, "Water") || NameHas(object, "Splash")) return ParticleKind::Splash;
  return ParticleKind::Smoke;
}

std::vector<ParticleDot> LiveParticles(ParticleKind kind, const ParticleTimes& times,
                                       std::uint32_t seed) {
  std::vector<ParticleDot> out;
  float duration = std::max(0.0f, times.duration), lifetime = std::max(0.0f, times.lifetime);
  if (lifetime <= 0 || times.age < 0) return out;
  Look look = LookOf(kind);
  // Births are spread evenly over one emission; a looping system repeats that emission,
  // so at any time only the births of the last `lifetime` seconds are still alive.
  int perPlay = look.burst ? look.count
                           : std::max(1, static_cast<int>(look.count * std::max(duration, 0.1f)));
  float span = std::max(duration, 1e-3f);
  float firstCycle = times.looping ? std::floor((times.age - lifetime) / span) : 0;
  int cycles = times.looping ? static_cast<int>(std::floor(times.age / span) - firstCycle) + 1 : 1;
  for (int c = 0; c < cycles; ++c) {
    float cycleStart = (firstCycle + static_cast<float>(c)) * span;
    if (cycleStart < 0) continue;
    for (int i = 0; i < perPlay; ++i) {
      auto index = static_cast<std::uint32_t>(i + perPlay * static_cast<int>(firstCycle + c));
      float birth = cycleStart + duration * static_cast<float>(i) / static_cast<float>(perPlay);
      float age = times.age - birth;
      if (age < 0 || age >= lifetime) continue;
      // A direction within the cone around +z (spread 1: any direction).
      float cosCone = 1 - 2 * look.spread;
      float z = cosCone + (1 - cosCone) * Unit(seed, index, 1);
      float phi = 6.2831853f * Unit(seed, index, 2);
      float r = std::sqrt(std::max(0.0f, 1 - z * z));
      Vector3 dir(r * std::cos(phi), r * std::sin(phi), z);
      dir += look.bias;
      float speed = look.speedMin + (look.speedMax - look.speedMin) * Unit(seed, index, 3);
      // Velocity decays with drag: distance = v (1 - e^-kt) / k.
      float travelled =
          look.drag > 0 ? speed * (1 - std::exp(-look.drag * age)) / look.drag : speed * age;
      float t = age / lifetime;
      ParticleDot d;
      d.position = dir * travelled;
      d.drop = 0.5f * look.gravity * age * age;
      d.size = look.sizeStart + (look.sizeEnd - look.sizeStart) * t;
      d.color = Mix(look.start, look.end, t);
      out.push_back(d);
    }
  }
  return out;
}

}  // namespace hf::client
