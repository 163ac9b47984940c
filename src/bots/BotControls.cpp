/*
 * Turns a bot's decisions into input on its own App. Movement, looking and buttons go into the
 * App's virtual input, while menu picks, weapon slots and chat find the live HUD widget and click
 * or submit it. Widgets are looked up again on each call and no pointer is kept, so a missing one
 * just gives false.
 */
#include "bots/BotControls.h"

#include <cmath>

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "game/hud/ChatMessage.h"
#include "game/hud/ContextUIMenu.h"
#include "game/settings/GlobalSettings.h"
#include "game/weapons/WeaponSelection.h"
#include "game/weapons/WeaponSlotElement.h"

namespace hf::bots {
namespace {

constexpr const char* kLookPad = "Touchpad";
constexpr const char* kFireLookPad = "FireTouchpad";

// NaN and infinities become 0, a centred stick; the finite check must come first, as the clamp
// would turn infinity into full deflection.
float Stick(float v) {
  if (!std::isfinite(v)) return 0;
  return std::fmax(-1.0f, std::fmin(1.0f, v));
}

}  // namespace

void BotControls::Move(float horizontal, float vertical) {
  engine::Input& input = app_.input();
  input.SetAxis("Joystick Horizontal", Stick(horizontal));
  input.SetAxis("Joystick Vertical", Stick(vertical));
  input.SetAxis("Joystick HorizontalRaw", Stick(horizontal));
  input.SetAxis("Joystick VerticalRaw", Stick(vertical));
}

// Divides the wanted degrees by the sensitivity to get the drag: at sensitivity 2, 30 right and 10
// down become (15, -5).
void BotControls::Look(float yawDegrees, float pitchDegrees) {
  if (!std::isfinite(yawDegrees) || !std::isfinite(pitchDegrees)) return;
  if (yawDegrees == 0 && pitchDegrees == 0) return;
  float k = GlobalSettings::GetSensetivity(app_);
  // Written negated so that a NaN sensitivity is refused too, before the divisions below.
  if (!(k > 1e-4f)) return;  // a pad at zero sensitivity turns nothing however far one drags
  engine::Input& input = app_.input();
  // The pad's vertical drag turns the view up.
  engine::Vector2 drag(yawDegrees / k, -pitchDegrees / k);
  // The fire pad is used only when it is enabled and the normal one is not; in every other case
  // the drag goes to the normal pad.
  const char* pad = input.IsTouchPadEnabled(kFireLookPad) && !input.IsTouchPadEnabled(kLookPad)
                        ? kFireLookPad
                        : kLookPad;
  input.DragTouchPad(pad, drag);
}

void BotControls::Hold(std::string_view button, bool held) {
  app_.input().SetButton(button, held);
}

void BotControls::Tap(std::string_view button) {
  app_.input().TapButton(button);
}

void BotControls::ReleaseAll() {
  Move(0, 0);
  for (const char* b : {"Fire", "Jump", "Run", "Aim"}) app_.input().SetButton(b, false);
}

bool BotControls::PickMenuEntry(const std::string& choice) {
  ContextUIMenu* menu = ContextUIMenu::Instance.Get(app_).Get();
  if (!menu || !menu->isOpen()) return false;
  // The leading space makes the choice match whole words at the label's end: "2 Yes" fits "Yes",
  // but a bare "Yes" does not.
  const std::string tail = " " + choice;
  for (auto& entry : menu->entities) {
    engine::GameObject* e = entry.Get();
    auto* label = e ? e->GetComponentInChildren<engine::Text>(true) : nullptr;
    auto* button = e ? e->GetComponentInChildren<engine::Button>(true) : nullptr;
    if (!label || !button) continue;
    const std::string shown = label->shownText();
    if (shown.size() >= tail.size() &&
        shown.compare(shown.size() - tail.size(), tail.size(), tail) == 0) {
      return button->Click();
    }
  }
  return false;
}

bool BotControls::TapWeaponSlot(const std::string& weapon) {
  WeaponSelection* slots = WeaponSelection::Instance.Get(app_).Get();
  if (!slots) return false;
  for (auto& slot : slots->weaponSlotElements) {
    WeaponSlotElement* e = slot.Get();
    // Slots are matched by their object's exact name, and the first match settles the result.
    if (!e || e->gameObject().name() != weapon) continue;
    auto* button = e->gameObject().GetComponentInChildren<engine::Button>();
    return button && button->Click();
  }
  return false;
}

bool BotControls::Say(const std::string& text) {
  ChatMessage* chat = app_.FindObjectOfType<ChatMessage>();
  engine::InputField* field = chat ? chat->GetComponent<engine::InputField>() : nullptr;
  return field && field->Submit(text);
}

}  // namespace hf::bots
