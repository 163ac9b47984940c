/*
 * Builds weapons and a muzzle flash from scaled unit cubes and spheres, handed back as a list of
 * coloured pieces. WeaponShape reduces the muzzle point to a forward reach and a height, and the
 * guns size and place their parts from those two numbers, while the knife, grenade and zombie
 * hands have fixed sizes. No state is kept between calls.
 */
#include "client/WeaponModel.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

namespace hf::client {
namespace {

using engine::Color;
using engine::Matrix4;
using engine::Vector3;

constexpr Color kSteel{0.16f, 0.17f, 0.19f, 1};
constexpr Color kDarkSteel{0.09f, 0.09f, 0.1f, 1};
constexpr Color kWood{0.45f, 0.27f, 0.13f, 1};
constexpr Color kBlade{0.78f, 0.8f, 0.84f, 1};
constexpr Color kHand{0.93f, 0.74f, 0.6f, 1};
constexpr Color kSleeve{0.2f, 0.28f, 0.22f, 1};
constexpr Color kZombieHand{0.45f, 0.62f, 0.38f, 1};

// The scale is applied first, so a piece is sized about its own centre and then moved; in the
// other order the size would stretch the offset too.
WeaponPiece Box(Vector3 centre, Vector3 size, Color color) {
  return {false, glm::scale(glm::translate(Matrix4(1), centre), size), color};
}
WeaponPiece Ball(Vector3 centre, float radius, Color color) {
  return {true, glm::scale(glm::translate(Matrix4(1), centre), Vector3(radius)), color};
}

// A hand with its sleeve reaching back towards the body.
void Hand(std::vector<WeaponPiece>& out, Vector3 at, Color skin = kHand, Color sleeve = kSleeve) {
  out.push_back(Box(at, {0.07f, 0.08f, 0.1f}, skin));
  // Spans z -0.35 to -0.05 from the hand's centre, so it meets the back face of the hand at -0.05.
  out.push_back(Box(at + Vector3(0, -0.03f, -0.2f), {0.09f, 0.09f, 0.3f}, sleeve));
}

void Pistol(std::vector<WeaponPiece>& out, Vector3 at, float length) {
  // The slide starts 0.04 behind the grip's origin: a length of 0.4 runs from z -0.04 to 0.36.
  out.push_back(Box(at + Vector3(0, 0.03f, length * 0.5f - 0.04f), {0.04f, 0.05f, length}, kSteel));
  out.push_back(Box(at + Vector3(0, -0.05f, -0.02f), {0.035f, 0.12f, 0.05f}, kDarkSteel));
  Hand(out, at + Vector3(0, -0.07f, -0.03f));
}

}  // namespace

std::vector<WeaponPiece> WeaponShape(TypeWeapon type, const Vector3* muzzle) {
  std::vector<WeaponPiece> out;
  // The limits keep the parts in proportion: a muzzle at z 2.0 gives a reach of 1.2. The muzzle's
  // x plays no part.
  float reach = muzzle ? std::clamp(muzzle->z, 0.1f, 1.2f) : 0.4f;
  float lift = muzzle ? std::clamp(muzzle->y, -0.1f, 0.15f) : 0.03f;
  switch (type) {
    case TypeWeapon::Knife:
      out.push_back(Box({0, 0, 0.02f}, {0.035f, 0.035f, 0.12f}, kDarkSteel));
      out.push_back(Box({0, 0.01f, 0.17f}, {0.012f, 0.04f, 0.2f}, kBlade));
      Hand(out, {0, -0.01f, 0.0f});
      break;
    case TypeWeapon::Pistol:
      // Pistol raises its slide by 0.03, so taking 0.03 off here puts the slide's centre at the
      // muzzle's height.
      Pistol(out, {0, lift - 0.03f, 0}, std::max(0.16f, reach));
      break;
    case TypeWeapon::DualPistols:
      Pistol(out, {0, lift - 0.03f, 0}, std::max(0.16f, reach));
      Pistol(out, {-0.5f, lift - 0.03f, 0}, std::max(0.16f, reach));
      break;
    case TypeWeapon::Rifle:
    case TypeWeapon::Shotgun: {
      bool shotgun = type == TypeWeapon::Shotgun;
      float barrel = shotgun ? 0.035f : 0.025f;
      // The receiver covers 0 to 0.5 of the reach and the barrel 0.4 to 1.0, so they overlap and
      // the barrel ends at the muzzle. With a reach of 0.8 the barrel runs from 0.32 to 0.8.
      out.push_back(Box({0, lift - 0.03f, reach * 0.25f}, {0.06f, 0.08f, reach * 0.5f}, kSteel));
      out.push_back(Box({0, lift, reach * 0.7f}, {barrel, barrel, reach * 0.6f}, kDarkSteel));
      out.push_back(
          Box({0, lift - 0.03f, -0.12f}, {0.05f, 0.07f, 0.25f}, shotgun ? kWood : kDarkSteel));
      if (shotgun) {
        out.push_back(Box({0, lift - 0.04f, reach * 0.6f}, {0.05f, 0.04f, 0.16f}, kWood));
      } else {
        out.push_back(Box({0, lift - 0.13f, reach * 0.28f}, {0.04f, 0.14f, 0.06f}, kDarkSteel));
      }
      Hand(out, {0, lift - 0.1f, 0.0f});
      Hand(out, {-0.03f, lift - 0.08f, reach * 0.55f});
      break;
    }
    case TypeWeapon::Grenade:
      out.push_back(Ball({0, 0.02f, 0.04f}, 0.05f, {0.25f, 0.32f, 0.2f, 1}));
      out.push_back(Box({0, 0.08f, 0.04f}, {0.025f, 0.03f, 0.025f}, kSteel));
      Hand(out, {0, -0.02f, 0.0f});
      break;
    case TypeWeapon::ZombieHands:
      for (float x : {0.0f, -0.5f}) {
        out.push_back(Box({x, 0, 0.05f}, {0.09f, 0.07f, 0.14f}, kZombieHand));
        out.push_back(Box({x, -0.03f, -0.2f}, {0.08f, 0.08f, 0.4f}, kZombieHand));
        for (float f : {-0.03f, 0.0f, 0.03f})
          out.push_back(Box({x + f, 0, 0.15f}, {0.015f, 0.015f, 0.08f}, kZombieHand));
      }
      break;
  }
  return out;
}

std::vector<WeaponPiece> MuzzleFlashShape(float roll) {
  // Colours above 1: the flash is brighter than anything lit, and the bloom pass picks it up.
  constexpr Color kCore{4.0f, 3.4f, 1.6f, 1};
  constexpr Color kRay{3.0f, 1.9f, 0.5f, 1};
  std::vector<WeaponPiece> out;
  Matrix4 turned = glm::rotate(Matrix4(1), glm::radians(roll), Vector3(0, 0, 1));
  out.push_back(Ball({0, 0, 0.03f}, 0.045f, kCore));
  // Each ray is a bar through the centre, so three of them 60 degrees apart make six points.
  for (float a : {0.0f, 60.0f, 120.0f}) {
    Matrix4 m = glm::rotate(turned, glm::radians(a), Vector3(0, 0, 1));
    out.push_back(
        {false, glm::scale(glm::translate(m, Vector3(0, 0, 0.04f)), Vector3(0.16f, 0.02f, 0.05f)),
         kRay});
  }
  out.push_back(Box({0, 0, 0.1f}, {0.03f, 0.03f, 0.12f}, kCore));
  return out;
}

}  // namespace hf::client
