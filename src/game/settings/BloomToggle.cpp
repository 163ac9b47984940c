#include "game/settings/BloomToggle.h"

#include "engine/core/App.h"
#include "engine/ui/Toggle.h"
#include "game/settings/BloomHelper.h"
#include "game/settings/GlobalSettings.h"

namespace hf {

void BloomToggle::Awake() {
  if (toggle) toggle->SetIsOn(GlobalSettings::GetBloom(app()));
}

void BloomToggle::SetValue(bool value) {
  GlobalSettings::SetBloom(app(), value);
  // Outside a match there is no camera effect; the next match reads the stored value.
  if (BloomHelper* helper = app().FindObjectOfType<BloomHelper>()) helper->ActiveBloom(value);
}

}  // namespace hf
