/*
 * Registers the settings components by name, with the references they need and the methods that
 * can be reached as messages.
 */
#include "engine/data/TypeRegistry.h"
#include "engine/effects/BloomEffect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/GameTypes.h"
#include "game/settings/BloomHelper.h"
#include "game/settings/BloomToggle.h"
#include "game/settings/GlobalSettings.h"
#include "game/settings/SensitivitySlider.h"

namespace hf {

void RegisterSettingsTypes(engine::TypeRegistry& r) {
  // Has no fields to register, because its values are static and kept per App.
  r.AddComponent<GlobalSettings>("GlobalSettings");
  r.AddComponent<SensitivitySlider>("SensitivitySlider")
      .Field("valueText", &SensitivitySlider::valueText)
      .Field("slider", &SensitivitySlider::slider)
      .Message("SetValue", &SensitivitySlider::SetValue);
  // Both this type and the slider register a SetValue message; the first takes a bool, the second
  // a float.
  r.AddComponent<BloomToggle>("BloomToggle")
      .Field("toggle", &BloomToggle::toggle)
      .Message("SetValue", &BloomToggle::SetValue);
  r.AddComponent<BloomHelper>("BloomHelper")
      .Field("bloomOptimized", &BloomHelper::bloomOptimized)
      .Message("ActiveBloom", &BloomHelper::ActiveBloom);
}

}  // namespace hf
