/*
 * Awake can only switch the effect on, never off, and an unset effect is passed over.
 */
#include "game/settings/BloomHelper.h"

#include "engine/effects/BloomEffect.h"
#include "game/settings/GlobalSettings.h"

namespace hf {

void BloomHelper::Awake() {
  if (GlobalSettings::GetBloom(app())) ActiveBloom(true);
}

void BloomHelper::ActiveBloom(bool value) {
  if (bloomOptimized) bloomOptimized->SetEnabled(value);
}

}  // namespace hf
