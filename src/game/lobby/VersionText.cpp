/*
 * Copies the application's version string into the label on the same object once, on Awake, or
 * logs an error.
 */
#include "game/lobby/VersionText.h"

#include "engine/core/App.h"
#include "engine/ui/Text.h"
#include "game/core/GameVersion.h"

namespace hf {

void VersionText::Awake() {
  if (engine::Text* text = GetComponent<engine::Text>()) {
    text->text = ApplicationVersion();
  } else {
    app().log().Error("VersionText: no text label on '" + name() + "'");
  }
}

}  // namespace hf
