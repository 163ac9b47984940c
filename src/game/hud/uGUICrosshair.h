// A self-driven ring of lines: it opens while the primary pointer button is held, closes
// when it is released, can turn every frame, and can place its centre over the object a
// muzzle points at, or over the point `offset` ahead of the muzzle. No other component
// calls it.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/data/TransformRef.h"
#include "engine/math/Types.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Sprite.h"
#include "physics/LayerMask.h"

namespace hf::engine {
class Template;
}

namespace hf {

class uGUICrosshair : public engine::Component {
 public:
  // The view the screen points are taken through: the "MainCamera" object's transform
  // with this vertical field of view, onto the App's screen.
  static constexpr float kFieldOfView = 60;

  std::vector<engine::Ref<engine::RectTransform>> lines;
  float rotationOffset = 0;
  float spread = 0;
  float size = 1;  // scale factor of the canvas on this object
  int textureCount = 0;
  engine::Sprite* middleTexture = nullptr;
  engine::Sprite* lineTexture = nullptr;
  engine::Color color{1, 1, 1, 1};
  bool followMouse = false;
  bool showCursor = false;
  bool useMiddleTexture = false;
  bool rotateOverTime = false;
  bool rotateRight = false;
  float minSpread = 0, maxSpread = 0;
  float spreadSpeed = 0;                     // per second while the button is held
  float contractionSpeed = 0;                // per second otherwise
  float rotationSpeed = 0;                   // degrees per frame
  engine::Ref<engine::RectTransform> pivot;  // the centre, with the centre image
  const engine::Template* lineTemplate = nullptr;
  engine::TransformRef container;  // parent of the lines
  bool forwardObject = false;
  bool focusOnTarget = false;
  engine::TransformRef muzzle;
  float offset = 0;  // reach of the ray, and distance of the fallback point
  physics::LayerMask mask;

  void Start() override;
  void Update() override;

  void ChangeCrosshairColor(engine::Color c);
  void HideShowMiddleTexture(bool state);
  void ChangeMiddleTextureSprite(engine::Sprite* sprite);
  void ChangeLineTextureSprite(engine::Sprite* sprite);
  void OffsetCrosshairRotation(float degrees);
  void ChangeCrosshairSize(float factor);

  // Where `world` appears on the screen, in pixels from the lower-left corner; false
  // when there is no main camera or the point lies behind it.
  bool WorldToScreenPoint(const engine::Vector3& world, engine::Vector2& screen);

 private:
  void PlaceLines();
  void TurnLines(float degrees, bool clockwise);
};

}  // namespace hf
