/*
 * Turns the room's game mode into a running match controller: the mode's name finds its settings,
 * and their script name finds the registered class to create. An unknown mode or unsuitable class
 * is logged and nothing is attached.
 */
#include "game/match/GamemodeChecker.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/data/TypeRegistry.h"
#include "game/core/GameExtensions.h"
#include "game/core/RoomProperties.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeDatabase.h"

namespace hf {

void GamemodeChecker::CheckGameMode() {
  std::string name = RoomProperties::GetGameMode();
  hf::GameModeDatabase* modes = GameExtensions::GameModeDatabase();
  GameModeData* mode = modes ? modes->GetMode(name) : nullptr;
  if (!mode) {
    app().log().Error("GamemodeChecker: no game mode '" + name + "'");
    return;
  }
  // Only classes that are match controllers may be attached by name.
  const engine::TypeInfo* type = app().registry().Find(mode->gameLogicScript);
  const engine::TypeInfo* base = app().registry().Find<GameManager>();
  // The class must derive from GameManager; GameManager itself is refused too, as it is only the
  // base.
  if (!type || !base || !type->IsA(*base) || type == base) {
    app().log().Error("GamemodeChecker: '" + mode->gameLogicScript + "' is not a game mode class");
    return;
  }
  gameObject().Attach(app().registry().CreateComponent(mode->gameLogicScript));
}

}  // namespace hf
