// The player's two device settings, look sensitivity and bloom. Each is read from the
// device settings store once per run, on its first use; after that the value held here
// is the truth and every change is written through to the store at once. The values are
// per App (one device each), so Apps in one process never share them.
#pragma once

#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"

namespace hf::engine {
class App;
}

namespace hf {

class GlobalSettings : public engine::Component {
 public:
  // The store's key of the sensitivity, a float.
  static constexpr const char* kSensitivityKey = "Sensivity";
  // The store's key of bloom: the int 1 is on, anything else off.
  static constexpr const char* kBloomKey = "Bloom";
  // A stored sensitivity outside this range is refused in favour of the fresh value.
  static constexpr float kMinSensitivity = 0;
  static constexpr float kMaxSensitivity = 10;

  struct Values {
    float sensitivity = 1;
    bool sensitivityUpdated = false;
    bool bloom = false;
    bool bloomUpdated = false;
  };
  static inline engine::AppStatic<Values> values;

  // The current App's settings.
  static float GetSensetivity();
  static void SetSensetivity(float value);
  static bool GetBloom();
  static void SetBloom(bool value);

  // The same for a given App.
  static float GetSensetivity(engine::App& app);
  static void SetSensetivity(engine::App& app, float value);
  static bool GetBloom(engine::App& app);
  static void SetBloom(engine::App& app, bool value);
};

}  // namespace hf
