/*
 * Builds a ring of line images around a pivot and redraws it every frame from one number, the
 * spread. Start creates the lines, each turned to its own angle, and then applies the configured
 * look through the public setters. Update changes the spread, places each line along its own up
 * direction at that distance, moves the pivot to the pointer or to a projected world point, and
 * finally turns the lines. Since positions are recomputed from the rotations, the rotation of a
 * line is what lasts between frames.
 */
#include "game/hud/uGUICrosshair.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Screen.h"
#include "physics/Physics.h"

namespace hf {

namespace {

// Rounds to 1/scale: with scale 100, 12.3456 becomes 1235 / 100 = 12.35. That also clears the tiny
// remainders that turning leaves in a coordinate that should be 0.
float RoundTo(float v, float scale) {
  return std::round(v * scale) / scale;
}

}  // namespace

void uGUICrosshair::Start() {
  // The ring rests open at its smallest spread; from 0 the first frame would pull every
  // line into the centre until the button is first held.
  spread = minSpread;
  lines.clear();
  engine::Transform* parent = container.Get();
  if (!lineTemplate || !parent || !pivot) {
    if (textureCount > 0) {
      app().log().Error("uGUICrosshair on '" + name() +
                        "' has no line template, container or pivot");
    }
  } else {
    const engine::Vector3 centre = pivot->transform().position();
    const engine::Vector3 axis = -pivot->transform().forward();
    for (int i = 0; i < textureCount; ++i) {
      // The angle step is 360 / textureCount, so four lines stand at 0, 90, 180 and 270 degrees.
      engine::GameObject* line = app().Instantiate(*lineTemplate, parent);
      if (!line) continue;
      line->transform().SetLocalPosition(engine::Vector3(0));
      if (auto* image = line->GetComponent<engine::Image>()) image->sprite = lineTexture;
      line->transform().RotateAround(
          centre, axis, 360.0f / static_cast<float>(textureCount) * static_cast<float>(i));
      // The entry is empty if the template has no RectTransform, which is why the loops over lines
      // test each one.
      lines.emplace_back(line->GetComponent<engine::RectTransform>());
    }
  }
  for (auto& l : lines) {
    if (!l) continue;
    engine::Vector3 p = l->transform().localPosition() + l->transform().up() * minSpread;
    l->transform().SetLocalPosition(engine::Vector3(RoundTo(p.x, 100), RoundTo(p.y, 100), 0));
  }
  if (!useMiddleTexture) HideShowMiddleTexture(false);
  // A phone has no system pointer; a host with one (the desktop) hides it so.
  if (!showCursor) app().input().SetCursorVisible(false);
  // The setters run after the lines exist, because the colour and the rotation offset are applied
  // to the lines themselves.
  ChangeCrosshairColor(color);
  ChangeMiddleTextureSprite(middleTexture);
  OffsetCrosshairRotation(rotationOffset);
  ChangeCrosshairSize(size);
}

// Replaces the position instead of adding to it, so rounding errors do not build up from frame to
// frame.
void uGUICrosshair::PlaceLines() {
  for (auto& l : lines) {
    if (!l) continue;
    engine::Vector3 p = l->transform().up() * spread;
    l->transform().SetLocalPosition(engine::Vector3(RoundTo(p.x, 100), RoundTo(p.y, 100), 0));
  }
}

void uGUICrosshair::TurnLines(float degrees, bool clockwise) {
  if (!pivot) return;
  const engine::Vector3 centre = pivot->transform().position();
  const engine::Vector3 axis = pivot->transform().forward();
  for (auto& l : lines) {
    if (l) l->transform().RotateAround(centre, clockwise ? -axis : axis, degrees);
  }
}

bool uGUICrosshair::WorldToScreenPoint(const engine::Vector3& world, engine::Vector2& screen) {
  engine::GameObject* cam = app().FindWithTag("MainCamera");
  if (!cam) return false;
  const engine::Vector3 local = cam->transform().InverseTransformPoint(world);
  // Rejects points behind the camera, which would appear mirrored, and a depth of 0, which would
  // divide by zero below.
  if (local.z <= 0) return false;
  const engine::Vector2 pixels = engine::ScreenSize(app());
  // Distance in pixels at which the view fills the screen height: at 1080 pixels, 540 / tan(30°)
  // is about 935, so a point 1 to the right and 10 ahead lands about 93.5 pixels right of the
  // middle.
  const float focal = pixels.y * 0.5f / std::tan(kFieldOfView * 0.5f * 3.14159265f / 180.0f);
  screen = engine::Vector2(pixels.x * 0.5f + local.x / local.z * focal,
                           pixels.y * 0.5f + local.y / local.z * focal);
  return true;
}

void uGUICrosshair::Update() {
  const float dt = app().clock().deltaTime();
  // Keeps the upper bound from falling below the lower one, for which std::clamp is undefined.
  const float hi = std::max(minSpread, maxSpread);
  if (app().input().GetKey(engine::KeyCode::Mouse0)) {
    spread = std::clamp(spread + dt * spreadSpeed, minSpread, hi);
  } else if (spread > minSpread) {
    spread = std::clamp(spread - dt * contractionSpeed, minSpread, hi);
  }
  PlaceLines();

  // Following the pointer needs a hovering pointer, which a touch screen does not have.
  if (followMouse) {
    if (pivot && app().input().hasPointer()) {
      engine::Vector2 at = app().input().pointerPosition();
      pivot->transform().SetPosition(engine::Vector3(at.x, at.y, 0));
    }
  } else if (forwardObject && pivot && muzzle) {
    engine::Transform& m = *muzzle;
    engine::Vector3 target = m.position() + m.forward() * offset;
    physics::RaycastHit hit;
    if (focusOnTarget && physics::Physics::Raycast(m.position(), m.forward(), hit, offset, mask) &&
        hit.gameObject()) {
      // Aims at the origin of the object that was hit, not at the point where the ray met it.
      target = hit.gameObject()->transform().position();
    }
    engine::Vector2 screen;
    // When the point cannot be projected, the pivot keeps its last place.
    if (WorldToScreenPoint(target, screen)) {
      pivot->transform().SetPosition(engine::Vector3(screen.x, screen.y, 0));
    }
  }
  if (rotateOverTime) TurnLines(rotationSpeed, rotateRight);
}

void uGUICrosshair::ChangeCrosshairColor(engine::Color c) {
  color = c;
  for (engine::Image* image : gameObject().GetComponentsInChildren<engine::Image>(true)) {
    image->color = c;
  }
}

// Switches just the image component, so the pivot still serves as the centre for placing and
// turning.
void uGUICrosshair::HideShowMiddleTexture(bool state) {
  if (!pivot) return;
  if (auto* image = pivot->GetComponent<engine::Image>()) image->SetEnabled(state);
}

void uGUICrosshair::ChangeMiddleTextureSprite(engine::Sprite* sprite) {
  if (!pivot) return;
  if (auto* image = pivot->GetComponent<engine::Image>()) image->sprite = sprite;
}

void uGUICrosshair::ChangeLineTextureSprite(engine::Sprite* sprite) {
  lineTexture = sprite;
  for (auto& l : lines) {
    if (!l) continue;
    if (auto* image = l->GetComponent<engine::Image>()) image->sprite = sprite;
  }
}

// Adds to the current turn: two calls with 15 turn the ring by 30 degrees. The field
// rotationOffset is left as it is.
void uGUICrosshair::OffsetCrosshairRotation(float degrees) {
  TurnLines(degrees, true);
}

void uGUICrosshair::ChangeCrosshairSize(float factor) {
  size = factor;
  if (auto* canvas = GetComponent<engine::Canvas>()) canvas->SetScaleFactor(factor);
}

}  // namespace hf
