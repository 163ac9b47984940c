// The crosshair in the middle of the HUD: several looks of which one is current, kicked
// open by each shot and eased back to its rest size, shrunk while aiming or crouching and
// faded out while aiming; and a hit marker that flashes and grows on each hit. The firing
// code calls OnFire per shot and OnHit per ray that hits a player or destructible.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Types.h"
#include "engine/routines/Routine.h"
#include "engine/ui/FadeGroup.h"
#include "engine/ui/RectTransform.h"
#include "game/core/MonoSingleton.h"
#include "game/hud/CrosshairInfo.h"

namespace hf {

class Crosshair : public engine::Component, public MonoSingleton<Crosshair> {
 public:
  float ScaleLerp = 5;
  float OnFireScaleRate = 0.1f;  // shortest time between two shot kicks
  float OnCrouchReduce = 8;
  float Duration = 1;  // of the hit marker animation
  float IncreaseAmount = 25;
  engine::Color HitMarkerColor{1, 1, 1, 1};
  std::vector<engine::Ref<CrosshairInfo>> Crosshairs;
  engine::Ref<engine::RectTransform> RootContent;    // may be absent
  engine::Ref<engine::RectTransform> HitMarkerRoot;  // may be absent

  bool Block = false;  // while set, Show does nothing
  engine::Vector2 InitSizeDelta{0, 0};
  bool isAim = false;
  bool isCrouch = false;
  int currentCross = 0;
  engine::Vector3 InitialPosition{0};
  engine::Vector3 InitialRotation{0};
  float lastTimeFire = 0;
  engine::Ref<engine::FadeGroup> m_HitAlpha;
  engine::Vector2 defaultHitSize{0, 0};
  float hitDuration = 0;
  engine::Ref<engine::FadeGroup> CrossAlpha;

  void Awake() override;
  void OnEnable() override;
  void Update() override;

  void OnFire();
  void OnHit();
  void OnAim(bool aim);
  void OnCrouch(bool crouch);
  void OnLocalDeath();
  // An index past the last look logs a warning and changes nothing.
  void Change(int id);
  void Reset();
  void Show(bool show);

  // The current look, or null when the list has none at `currentCross`.
  CrosshairInfo* Current() const;

 private:
  bool CurrentIsStatic() const;
  engine::Routine OnHitMarker();
};

}  // namespace hf
