/*
 * Setup only spawns the local player, without starting the clock, and the dead return as humans
 * after two seconds.
 */
#include "game/match/Survival.h"

#include "game/core/GameExtensions.h"

namespace hf {

void Survival::Setup() { SetupPlayer(); }

void Survival::OnLocalPlayerDeath(std::string) {
  StartCoroutine(GameExtensions::Timer(2.0f, [self = engine::Ref<Survival>(this)] {
    Survival* s = self.Get();
    if (!s) return;
    if (engine::Transform* spawn = s->GetQuickSpawnPoint()) s->SpawnPlayer(PlayerType::Human, *spawn);
  }));
}

}  // namespace hf
