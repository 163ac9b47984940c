/*
 * Passes slider values to the settings and mirrors them as text in the label.
 */
#include "game/settings/SensitivitySlider.h"

#include <cstdio>
#include <string>

#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/settings/GlobalSettings.h"

namespace hf {

namespace {

// A number as a person would write it: "1", "0.5", "2.25".
std::string GeneralNumber(float v) {
  if (v == 0) v = 0;  // no "-0"
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(v));
  return buf;
}

}  // namespace

void SensitivitySlider::Awake() {
  // Going through SetValue fills the label even when no slider is set; it also writes the current
  // value back to the store.
  SetValue(GlobalSettings::GetSensetivity(app()));
  if (slider) slider->SetValue(GlobalSettings::GetSensetivity(app()));
}

void SensitivitySlider::SetValue(float value) {
  GlobalSettings::SetSensetivity(app(), value);
  if (valueText) valueText->text = GeneralNumber(value);
}

}  // namespace hf
