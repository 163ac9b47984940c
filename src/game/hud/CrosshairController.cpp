/*
 * Builds a crosshair as a ring of segments, spreads and turns them, and can move the ring with the
 * pointer. Start calls Rebuild, which creates the segments at the centre and then pushes them out
 * to the minimum spread. Spread widens the ring on demand, and LateUpdate eases it back each frame
 * after any following and rotation. The setters store their value as well as applying it, so
 * colour and rotation offset can be given to segments created later.
 */
#include "game/hud/CrosshairController.h"

#include <algorithm>
#include <cmath>

#include "engine/core/App.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"

namespace hf {

CrosshairController* CrosshairController::Instance() {
  engine::App* app = engine::App::Current();
  if (!app) return nullptr;
  engine::Ref<CrosshairController>& cached = instance.Get(*app);
  if (!cached) cached = app->FindObjectOfType<CrosshairController>();
  // With no controller in the scene an object is created to carry one, so callers get null only
  // when there is no current App.
  if (!cached) {
    engine::GameObject* hidden = app->CreateGameObject("CrosshairController (hidden)");
    cached = hidden->AddComponent<CrosshairController>();
  }
  return cached.Get();
}

// Looks the child up on first use and again if the cached one has been destroyed. Null when there
// is no such child, which every caller has to check.
engine::RectTransform* CrosshairController::crosshairTransform() {
  if (!CrosshairTransform) {
    if (engine::Transform* child = transform().Find("Crosshair")) {
      CrosshairTransform = child->gameObject().GetComponent<engine::RectTransform>();
    }
  }
  return CrosshairTransform.Get();
}

engine::GameObject* CrosshairController::middleTexture() {
  if (!MiddleTexture) {
    if (engine::Transform* child = transform().Find("MiddleTexture")) {
      MiddleTexture = &child->gameObject();
    }
  }
  return MiddleTexture.Get();
}

void CrosshairController::Start() {
  // A phone has no system pointer; a host with one (the desktop) shows or hides it so.
  app().input().SetCursorVisible(showCursor);
  Rebuild();
}

void CrosshairController::Rebuild() {
  Segments.clear();
  segmentCount(SegmentCount);
  currentSpread(MinSpread);
}

void CrosshairController::segmentCount(int n) {
  engine::RectTransform* ring = crosshairTransform();
  if (ring) {
    // Destroying a child at once changes the ring's child list, so the loop runs over a copy.
    std::vector<engine::Transform*> children = ring->transform().children();
    for (engine::Transform* child : children) app().DestroyImmediate(&child->gameObject());
  }
  Segments.clear();
  SegmentCount = n;
  if (!ring || !segmentTemplate) {
    if (n > 0) {
      app().log().Error("CrosshairController on '" + name() +
                        "' has no crosshair transform or segment template");
    }
  } else {
    for (int i = 0; i < n; ++i) {
      engine::GameObject* segment = app().Instantiate(*segmentTemplate, &ring->transform());
      if (!segment) continue;
      segment->transform().SetLocalPosition(engine::Vector3(0));
      // Segments are spaced evenly over the circle: with n = 4 they stand at 0, 90, 180 and 270
      // degrees.
      segment->transform().SetEulerAngles(
          engine::Vector3(0, 0, 360.0f / static_cast<float>(n) * static_cast<float>(i)));
      segment->transform().SetLocalScale(engine::Vector3(1));
      Segments.emplace_back(segment->GetComponent<engine::RectTransform>());
    }
  }
  // New segments start with the template's look, so the stored colour and offset are applied
  // again. Their distance from the centre is left to currentSpread.
  crosshairColor(CrosshairColor);
  crosshairRotationOffset(CrosshairRotationOffset);
}

void CrosshairController::crosshairColor(engine::Color color) {
  CrosshairColor = color;
  for (auto& s : Segments) {
    if (!s) continue;
    if (auto* image = s->GetComponent<engine::Image>()) image->color = color;
  }
}

void CrosshairController::crosshairRotationOffset(float degrees) {
  CrosshairRotationOffset = degrees;
  engine::RectTransform* ring = crosshairTransform();
  // The count is a divisor below, so zero must not get past this point.
  if (!ring || SegmentCount <= 0) return;
  // The whole step of the ring is added in integer degrees, as the ring has always done:
  // it maps the ring onto itself up to that rounding.
  const float turn = degrees + static_cast<float>(360 / SegmentCount);
  const engine::Vector3 centre = ring->transform().position();
  for (auto& s : Segments) {
    if (s) s->transform().RotateAround(centre, s->transform().forward(), turn);
  }
}

void CrosshairController::currentSpread(float value) {
  // The upper bound is raised to MinSpread when MaxSpread is smaller, because std::clamp is
  // undefined for crossed bounds. With a minimum of 20 and a maximum of 10 the spread is 20.
  CurrentSpread = std::clamp(value, MinSpread, std::max(MinSpread, MaxSpread));
  for (auto& s : Segments) {
    if (!s) continue;
    // Each segment moves along its own up direction, so its angle must be set before its spread.
    // Coordinates are kept to tenths: 14.142 becomes 14.1.
    engine::Vector3 p = s->transform().up() * CurrentSpread;
    // nearbyint rounds halves to even under the default rounding mode.
    const float x = std::nearbyint(p.x * 10.0f) / 10.0f;
    const float y = std::nearbyint(p.y * 10.0f) / 10.0f;
    s->transform().SetLocalPosition(engine::Vector3(x, y, 0));
  }
}

// Meant for repeated calls over frames, as the amount is scaled by frame time. LateUpdate takes
// back one SpreadSpeed share per frame, so an amount of 1 merely holds the spread and 3 widens it
// at twice SpreadSpeed, within the limits.
void CrosshairController::Spread(float SpreadAmount) {
  currentSpread(CurrentSpread + app().clock().deltaTime() * SpreadSpeed * SpreadAmount);
}

void CrosshairController::Rotate() {
  engine::RectTransform* ring = crosshairTransform();
  if (!ring) return;
  const engine::Vector3 centre = ring->transform().position();
  const float step = RotationSpeed * app().clock().deltaTime();
  for (auto& s : Segments) {
    if (!s) continue;
    engine::Vector3 axis = s->transform().forward();
    // Negating the axis reverses the direction of the turn while the step stays the same.
    s->transform().RotateAround(centre, rotateRight ? -axis : axis, step);
  }
}

void CrosshairController::LateUpdate() {
  // A touch screen has no hovering pointer: there the ring stays where it is.
  if (FollowMouse && app().input().hasPointer()) FollowPointer();
  if (rotateOverTime) Rotate();
  // The last step may overshoot, but currentSpread clamps it: 10.2 less 0.5 with a minimum of 10
  // ends at 10.
  if (CurrentSpread > MinSpread)
    currentSpread(CurrentSpread - app().clock().deltaTime() * SpreadSpeed);
}

void CrosshairController::FollowPointer() {
  engine::RectTransform* ring = crosshairTransform();
  if (!ring) return;
  // The pointer is in screen pixels, the HUD in its canvas's units.
  engine::Canvas* canvas = gameObject().GetComponentInParent<engine::Canvas>();
  // A missing canvas or a factor that is not positive counts as 1, which also avoids dividing by
  // zero. At a factor of 1.5, pixel 300 becomes 200 canvas units.
  float scale = canvas && canvas->scaleFactor() > 0 ? canvas->scaleFactor() : 1;
  engine::Vector2 at = app().input().pointerPosition() / scale;
  auto hundredths = [](float v) { return std::nearbyint(v * 100) / 100; };
  ring->SetAnchoredPosition(engine::Vector2(hundredths(at.x), hundredths(at.y)));
  if (engine::GameObject* middle = middleTexture()) {
    // Read after the ring has moved, so the middle texture lands on the new position in the same
    // frame.
    engine::Vector3 p = ring->transform().position();
    middle->transform().SetPosition(engine::Vector3(p.x, p.y, 0));
  }
}

void CrosshairController::followMouse(bool on) {
  FollowMouse = on;
  engine::RectTransform* ring = crosshairTransform();
  if (!ring) return;
  // FollowPointer writes the pointer position as an anchored position, which needs both anchors at
  // (0, 0). Switching off clears that offset and anchors the ring to the middle again.
  if (on) {
    ring->SetAnchorMin(engine::Vector2(0, 0));
    ring->SetAnchorMax(engine::Vector2(0, 0));
  } else {
    ring->SetAnchoredPosition(engine::Vector2(0, 0));
    ring->SetAnchorMin(engine::Vector2(0.5f, 0.5f));
    ring->SetAnchorMax(engine::Vector2(0.5f, 0.5f));
  }
}

void CrosshairController::useMiddleTexture(bool on) {
  UseMiddleTexture = on;
  if (engine::GameObject* middle = middleTexture()) middle->SetActive(on);
}

void CrosshairController::crosshairSize(float size) {
  CrosshairSize = size;
  if (engine::RectTransform* ring = crosshairTransform()) {
    // Scaling the ring rather than the segments resizes them and their distance from the centre
    // together.
    ring->transform().SetLocalScale(engine::Vector3(1) * size);
  }
}

}  // namespace hf
