/*
 * Serves both settings from values cached per App, with the overloads that take no App forwarding
 * to the current one. The first read of a setting checks what the store holds and then raises its
 * updated flag whatever the outcome, so a bad entry is warned about once. Setters write cache and
 * store but leave that flag alone, so a first read after a change still goes to the store.
 */
#include "game/settings/GlobalSettings.h"

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "engine/core/App.h"
#include "engine/settings/SettingsStore.h"

namespace hf {

namespace {

engine::App& Current() {
  return engine::detail::CurrentAppOrDie();
}

// The stored number under `key`, whether it was written as a float or an int; none for
// text.
std::optional<float> StoredNumber(const engine::SettingsStore& store, const char* key) {
  // NaN as the default marks "no float here", since a usable setting is never NaN.
  float f = store.GetFloat(key, std::numeric_limits<float>::quiet_NaN());
  if (!std::isnan(f)) return f;
  // Two different defaults tell a real int from a missing one: a stored 3 comes back as 3 both
  // times, while text gives INT_MIN and then INT_MAX. A single default could be mistaken for a
  // stored value.
  int low = store.GetInt(key, INT_MIN);
  if (low == store.GetInt(key, INT_MAX)) return static_cast<float>(low);
  return std::nullopt;
}

}  // namespace

float GlobalSettings::GetSensetivity() {
  return GetSensetivity(Current());
}
void GlobalSettings::SetSensetivity(float value) {
  SetSensetivity(Current(), value);
}
bool GlobalSettings::GetBloom() {
  return GetBloom(Current());
}
void GlobalSettings::SetBloom(bool value) {
  SetBloom(Current(), value);
}

float GlobalSettings::GetSensetivity(engine::App& app) {
  Values& v = values.Get(app);
  if (!v.sensitivityUpdated) {
    engine::SettingsStore& store = app.settings();
    if (store.HasKey(kSensitivityKey)) {
      // A value the slider could never have written (text, out of range, not finite)
      // would leave the look frozen or wild; the fresh-device value is kept instead.
      std::optional<float> stored = StoredNumber(store, kSensitivityKey);
      // Both ends are included: 0 and 10 are accepted, 10.5 is refused.
      if (stored && std::isfinite(*stored) && *stored >= kMinSensitivity &&
          *stored <= kMaxSensitivity) {
        v.sensitivity = *stored;
      } else {
        std::string shown = stored ? fmt::format("{}", *stored) : store.GetString(kSensitivityKey);
        app.log().Warning(fmt::format(
            "Settings: stored sensitivity \"{}\" is not a number from {} to {}; using {}", shown,
            kMinSensitivity, kMaxSensitivity, v.sensitivity));
      }
    }
    v.sensitivityUpdated = true;
  }
  return v.sensitivity;
}

void GlobalSettings::SetSensetivity(engine::App& app, float value) {
  values.Get(app).sensitivity = value;
  app.settings().SetFloat(kSensitivityKey, value);
}

bool GlobalSettings::GetBloom(engine::App& app) {
  Values& v = values.Get(app);
  if (!v.bloomUpdated) {
    engine::SettingsStore& store = app.settings();
    if (!store.HasKey(kBloomKey)) {
      app.log().Info("Settings: no stored bloom setting; bloom stays off");
    } else if (std::optional<float> stored = StoredNumber(store, kBloomKey);
               stored && *stored == std::floor(*stored)) {
      // A float 1.0 counts as on just like the int 1. Other whole numbers, such as 0 or 2, mean
      // off without a warning, while 0.5 takes the warning branch below.
      v.bloom = *stored == 1;
    } else {
      std::string shown = stored ? fmt::format("{}", *stored) : store.GetString(kBloomKey);
      app.log().Warning("Settings: stored bloom \"" + shown +
                        "\" is not a whole number; bloom stays off");
    }
    v.bloomUpdated = true;
  }
  return v.bloom;
}

void GlobalSettings::SetBloom(engine::App& app, bool value) {
  values.Get(app).bloom = value;
  app.settings().SetInt(kBloomKey, value ? 1 : 0);
}

}  // namespace hf
