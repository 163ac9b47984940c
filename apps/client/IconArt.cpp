#include "client/IconArt.h"

#include <initializer_list>
#include <map>
#include <vector>

namespace hf::client {
namespace {

// A drawing in a unit box: x to the right, y up, both 0 to 1; each shape a convex polygon.
using Shape = std::vector<ImVec2>;
using Drawing = std::vector<Shape>;

Shape Box(float x0, float y0, float x1, float y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Rifles and guns share a body, a barrel, a grip and a stock or none, in their sizes.
Drawing Gun(float barrelEnd, float bodyEnd, float stockStart, bool magazine, bool bipod) {
  Drawing d = {
      Box(0.30f, 0.50f, bodyEnd, 0.70f),            // receiver
      Box(bodyEnd, 0.56f, barrelEnd, 0.64f),        // barrel
      {{0.34f, 0.50f}, {0.44f, 0.50f}, {0.40f, 0.20f}, {0.30f, 0.20f}},  // grip
  };
  if (stockStart < 0.30f) d.push_back({{stockStart, 0.35f}, {0.30f, 0.50f}, {0.30f, 0.70f}, {stockStart, 0.68f}});
  if (magazine) d.push_back({{0.50f, 0.50f}, {0.60f, 0.50f}, {0.64f, 0.18f}, {0.55f, 0.16f}});
  if (bipod) {
    d.push_back({{0.78f, 0.56f}, {0.81f, 0.56f}, {0.86f, 0.25f}, {0.83f, 0.25f}});
    d.push_back(Box(0.42f, 0.38f, 0.62f, 0.50f));  // box magazine
  }
  return d;
}

Drawing Pistol(float length) {
  return {
      Box(0.25f, 0.55f, 0.25f + length, 0.75f),                             // slide
      {{0.25f, 0.55f}, {0.42f, 0.55f}, {0.38f, 0.15f}, {0.22f, 0.15f}},     // grip
      {{0.42f, 0.55f}, {0.52f, 0.55f}, {0.50f, 0.42f}, {0.44f, 0.42f}},     // trigger guard
  };
}

Drawing Grenade(bool ring) {
  Drawing d;
  // A body as an octagon, a lever and a pin.
  d.push_back({{0.38f, 0.12f}, {0.62f, 0.12f}, {0.72f, 0.24f}, {0.72f, 0.52f}, {0.62f, 0.64f},
               {0.38f, 0.64f}, {0.28f, 0.52f}, {0.28f, 0.24f}});
  d.push_back(Box(0.42f, 0.64f, 0.58f, 0.74f));
  d.push_back({{0.58f, 0.74f}, {0.80f, 0.66f}, {0.80f, 0.60f}, {0.58f, 0.68f}});
  if (ring) d.push_back(Box(0.30f, 0.74f, 0.40f, 0.84f));
  return d;
}

// Two of a drawing, the second behind and above the first (a pair of pistols).
Drawing Pair(const Drawing& one) {
  Drawing out;
  for (const Shape& s : one) {
    Shape back;
    for (const ImVec2& p : s) back.push_back(ImVec2(p.x * 0.8f + 0.18f, p.y * 0.8f + 0.18f));
    out.push_back(back);
  }
  for (const Shape& s : one) {
    Shape front;
    for (const ImVec2& p : s) front.push_back(ImVec2(p.x * 0.8f, p.y * 0.8f));
    out.push_back(front);
  }
  return out;
}

const std::map<std::string, Drawing>& Drawings() {
  static const std::map<std::string, Drawing> drawings = {
      {"icons/Knife",
       {{{0.15f, 0.42f}, {0.42f, 0.42f}, {0.42f, 0.58f}, {0.15f, 0.58f}},   // handle
        Box(0.42f, 0.36f, 0.46f, 0.64f),                                    // guard
        {{0.46f, 0.44f}, {0.88f, 0.50f}, {0.80f, 0.60f}, {0.46f, 0.60f}}}},  // blade
      {"icons/Ak47", Gun(0.95f, 0.70f, 0.05f, true, false)},
      {"icons/M4A1", Gun(0.92f, 0.66f, 0.08f, true, false)},
      {"icons/M249", Gun(0.95f, 0.74f, 0.05f, false, true)},
      {"icons/Tmp", Gun(0.80f, 0.62f, 0.30f, true, false)},
      {"icons/Xml1014", Gun(0.95f, 0.60f, 0.05f, false, false)},
      {"icons/Deagle", Pistol(0.55f)},
      {"icons/Usp", Pistol(0.45f)},
      {"icons/DualElites", Pair(Pistol(0.45f))},
      {"icons/FireGrenade", Grenade(true)},
      {"icons/FreezeGrenade", Grenade(false)},
      {"icons/HunterHands",
       {{{0.20f, 0.20f}, {0.60f, 0.20f}, {0.70f, 0.50f}, {0.25f, 0.55f}},   // palm
        {{0.30f, 0.55f}, {0.36f, 0.55f}, {0.40f, 0.90f}, {0.33f, 0.85f}},   // claws
        {{0.42f, 0.55f}, {0.48f, 0.55f}, {0.54f, 0.92f}, {0.46f, 0.88f}},
        {{0.54f, 0.53f}, {0.60f, 0.52f}, {0.70f, 0.86f}, {0.62f, 0.84f}}}},
      // Points up, the way the damage arrow's widget is turned toward the hit.
      {"icons/DamageArrow",
       {{{0.50f, 1.00f}, {1.00f, 0.45f}, {0.00f, 0.45f}},
        Box(0.32f, 0.00f, 0.68f, 0.46f)}},
  };
  return drawings;
}

// A unit-box point placed on the quad.
ImVec2 OnQuad(const ImVec2 c[4], const ImVec2& p) {
  ImVec2 bottom(c[0].x + (c[1].x - c[0].x) * p.x, c[0].y + (c[1].y - c[0].y) * p.x);
  ImVec2 top(c[3].x + (c[2].x - c[3].x) * p.x, c[3].y + (c[2].y - c[3].y) * p.x);
  return ImVec2(bottom.x + (top.x - bottom.x) * p.y, bottom.y + (top.y - bottom.y) * p.y);
}

}  // namespace

bool DrawIcon(ImDrawList& draw, const std::string& texture, const ImVec2 corner[4], ImU32 colour) {
  auto it = Drawings().find(texture);
  if (it == Drawings().end()) return false;
  std::vector<ImVec2> points;
  for (const Shape& shape : it->second) {
    points.clear();
    for (const ImVec2& p : shape) points.push_back(OnQuad(corner, p));
    draw.AddConvexPolyFilled(points.data(), static_cast<int>(points.size()), colour);
  }
  return true;
}

}  // namespace hf::client
