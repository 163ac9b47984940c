// The procedural crosshair: a ring of identical segments built from one template, pushed
// apart by each firearm shot and closing again over time; it can turn continuously and
// be recoloured. The spread it shows is visual only. The setters apply a value at once.
#pragma once

#include <vector>

#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/ui/RectTransform.h"

namespace hf::engine {
class Template;
}

namespace hf {

class CrosshairController : public engine::Component {
 public:
  bool FollowMouse = false;
  bool rotateOverTime = false;
  bool rotateRight = false;
  bool showCursor = false;
  bool UseMiddleTexture = false;
  engine::Color CrosshairColor{0, 0, 0, 0};
  const engine::Template* segmentTemplate = nullptr;  // one segment, an image on its root
  float CrosshairRotationOffset = 0;
  engine::Ref<engine::RectTransform> CrosshairTransform;  // else the child "Crosshair"
  engine::Ref<engine::GameObject> MiddleTexture;          // else the child "MiddleTexture"
  float RotationSpeed = 0;                                // degrees per second
  std::vector<engine::Ref<engine::RectTransform>> Segments;
  int SegmentCount = 0;
  float CurrentSpread = 0;
  float MinSpread = 0;
  float MaxSpread = 0;
  float SpreadSpeed = 0;
  float CrosshairSize = 0;

  // The scene's controller, or a hidden one made on first use so that a shot always has
  // a target, even in a scene without a procedural crosshair.
  static CrosshairController* Instance();

  void Start() override;
  void LateUpdate() override;
  // Puts the ring (and the centre image) where the pointer is.
  void FollowPointer();

  // Opens the ring by frame time x SpreadSpeed x amount.
  void Spread(float SpreadAmount);
  void Rebuild();
  void Rotate();

  // Setters that apply their value at once.
  void followMouse(bool on);
  void useMiddleTexture(bool on);
  void crosshairColor(engine::Color color);
  void crosshairRotationOffset(float degrees);
  void segmentCount(int n);
  void currentSpread(float value);
  void crosshairSize(float size);

  engine::RectTransform* crosshairTransform();
  engine::GameObject* middleTexture();

 private:
  static inline engine::AppStatic<engine::Ref<CrosshairController>> instance;
};

}  // namespace hf
