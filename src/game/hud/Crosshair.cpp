/*
 * Animates the crosshair's size and alpha each frame and plays the hit marker as a coroutine.
 * Awake records the rest size, position and rotation that Update and Reset go back to. OnFire sets
 * the size outright and Update eases it back, while OnAim and OnCrouch only set flags for Update
 * to read. A static look takes no part in this, but the hit marker still plays with it.
 */
#include "game/hud/Crosshair.h"

#include <string>

#include "engine/core/App.h"
#include "engine/math/MathUtil.h"
#include "engine/ui/Graphic.h"

namespace hf {

namespace math = engine::math;

void Crosshair::Awake() {
  if (engine::RectTransform* root = RootContent.Get()) {
    // Has to be read before the first resize, since Update treats this size as the one to return
    // to.
    InitSizeDelta = root->sizeDelta();
    InitialPosition = root->transform().position();
    InitialRotation = root->transform().eulerAngles();
    CrossAlpha = root->GetComponent<engine::FadeGroup>();
  }
  if (engine::RectTransform* marker = HitMarkerRoot.Get()) {
    m_HitAlpha = marker->GetComponent<engine::FadeGroup>();
    defaultHitSize = marker->sizeDelta();
    if (m_HitAlpha) m_HitAlpha->alpha = 0;
    for (engine::Graphic* g : marker->gameObject().GetComponentsInChildren<engine::Graphic>(true)) {
      g->color = HitMarkerColor;
    }
  }
}

void Crosshair::OnEnable() {
  if (m_HitAlpha) m_HitAlpha->alpha = 0;
}

CrosshairInfo* Crosshair::Current() const {
  if (currentCross < 0 || currentCross >= static_cast<int>(Crosshairs.size())) return nullptr;
  return Crosshairs[currentCross].Get();
}

// A missing look counts as static: nothing can be scaled to its sizes.
bool Crosshair::CurrentIsStatic() const {
  CrosshairInfo* look = Current();
  return !look || look->isStatic;
}

void Crosshair::Update() {
  if (CurrentIsStatic()) return;
  CrosshairInfo& look = *Current();
  if (engine::RectTransform* root = RootContent.Get()) {
    engine::Vector2 target =
        isAim ? engine::Vector2(look.OnAimScaleAmount, look.OnAimScaleAmount) : InitSizeDelta;
    // Crouching shrinks either target: a rest size of 50 becomes 42 with the default reduction of
    // 8.
    if (isCrouch) target -= engine::Vector2(OnCrouchReduce, OnCrouchReduce);
    // Moves a fraction of the remaining distance: a frame of 0.02 s with ScaleLerp 5 covers a
    // tenth of it. The size uses unscaled time, whereas the fade below follows the scaled game
    // clock.
    root->SetSizeDelta(
        math::Lerp(root->sizeDelta(), target, app().clock().unscaledDeltaTime() * ScaleLerp));
  }
  if (engine::FadeGroup* fade = CrossAlpha.Get()) {
    fade->alpha = math::Lerp(fade->alpha, isAim ? 0.0f : 1.0f, app().clock().deltaTime() * 8);
  }
}

void Crosshair::OnFire() {
  engine::RectTransform* root = RootContent.Get();
  // Despite its name, lastTimeFire holds the earliest time for the next kick. With a rate of 0.1,
  // a shot at 2.00 sets it to 2.10, and a shot at 2.05 gives no kick.
  if (!root || CurrentIsStatic() || app().clock().time() < lastTimeFire) return;
  const float kick = Current()->OnFireScaleAmount - (isCrouch ? OnCrouchReduce : 0.0f);
  root->SetSizeDelta(engine::Vector2(kick, kick));
  lastTimeFire = app().clock().time() + OnFireScaleRate;
}

void Crosshair::OnHit() {
  if (!HitMarkerRoot) return;
  // A new hit restarts the animation; without the stop, two coroutines would resize and fade the
  // same marker.
  StopCoroutine("OnHitMarker");
  StartCoroutine("OnHitMarker", OnHitMarker());
}

engine::Routine Crosshair::OnHitMarker() {
  hitDuration = 0;
  if (engine::RectTransform* marker = HitMarkerRoot.Get()) marker->SetSizeDelta(defaultHitSize);
  if (m_HitAlpha) m_HitAlpha->alpha = 1;
  const engine::Vector2 target(IncreaseAmount, IncreaseAmount);
  // hitDuration is progress from 0 to 1, not seconds: with Duration 2, a frame of 0.02 s adds
  // 0.01. It also serves as the blend factor from the current size, so the marker starts slowly
  // and speeds up.
  while (hitDuration < 1) {
    // Fetched anew in each pass, because the marker may be destroyed while the coroutine waits for
    // the next frame.
    engine::RectTransform* marker = HitMarkerRoot.Get();
    if (!marker) co_return;
    marker->SetSizeDelta(math::Lerp(marker->sizeDelta(), target, hitDuration));
    if (m_HitAlpha) m_HitAlpha->alpha = math::Lerp(m_HitAlpha->alpha, 0.0f, hitDuration);
    // A zero Duration ends the animation at once instead of dividing by zero.
    hitDuration += Duration > 0 ? app().clock().unscaledDeltaTime() / Duration : 1.0f;
    co_await engine::NextFrame{};
  }
}

void Crosshair::OnAim(bool aim) {
  if (!RootContent || CurrentIsStatic()) return;
  isAim = aim;
}

void Crosshair::OnCrouch(bool crouch) {
  if (!RootContent || CurrentIsStatic()) return;
  isCrouch = crouch;
}

void Crosshair::OnLocalDeath() {
  // Clears the flags directly, since OnAim and OnCrouch would ignore the call while a static look
  // is current.
  isAim = false;
  isCrouch = false;
}

void Crosshair::Change(int id) {
  // Both bounds are tested before anything changes, so a refused id leaves the present look
  // showing. With three looks, ids 0 to 2 pass.
  if (id > static_cast<int>(Crosshairs.size()) - 1) {
    app().log().Warning("the id is more bigger that cross hair list length!");
    return;
  }
  if (id < 0) {
    app().log().Warning("Crosshair: Change(" + std::to_string(id) + ") refused: no such look");
    return;
  }
  currentCross = id;
  for (auto& look : Crosshairs) {
    if (look) look->gameObject().SetActive(false);
  }
  if (CrosshairInfo* look = Current()) {
    look->gameObject().SetActive(true);
    // Update leaves static looks alone, so their size has to be set here; other looks are eased to
    // theirs.
    if (look->isStatic) Reset();
  }
}

// Takes the size from the current look but the position and rotation from what Awake recorded.
void Crosshair::Reset() {
  engine::RectTransform* root = RootContent.Get();
  CrosshairInfo* look = Current();
  if (!root || !look) return;
  root->SetSizeDelta(engine::Vector2(look->NormalScaleAmount, look->NormalScaleAmount));
  root->transform().SetPosition(InitialPosition);
  root->transform().SetEulerAngles(InitialRotation);
}

void Crosshair::Show(bool show) {
  if (Block || !RootContent) return;
  RootContent->gameObject().SetActive(show);
}

}  // namespace hf
