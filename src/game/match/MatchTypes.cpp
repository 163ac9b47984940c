/*
 * Enters the match module's data assets and components into the type registry passed in, each
 * under a string name. Assets bind their members as named fields, while components can also bind
 * the routines and remote calls that go by name. The function keeps no state of its own, so a
 * class, field or call that is not listed here gets no entry from it.
 */
#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/match/GameData.h"
#include "game/match/GameManager.h"
#include "game/match/GameModeData.h"
#include "game/match/GameModeDatabase.h"
#include "game/match/GamemodeChecker.h"
#include "game/match/Rotvane.h"
#include "game/match/SoundData.h"
#include "game/match/SoundManager.h"
#include "game/match/Survival.h"

namespace hf {

void RegisterMatchTypes(engine::TypeRegistry& registry) {
  registry.AddAsset<GameModeData>("GameModeData")
      .Field("roundTime", &GameModeData::roundTime)
      .Field("timeToStartInfection", &GameModeData::timeToStartInfection)
      .Field("rounds", &GameModeData::rounds)
      .Field("respawnAfterInfection", &GameModeData::respawnAfterInfection)
      .Field("knockback", &GameModeData::knockback)
      .Field("slowdown", &GameModeData::slowdown)
      .Field("zombieHp", &GameModeData::zombieHp)
      .Field("firstZombieHp", &GameModeData::firstZombieHp)
      .Field("grenades", &GameModeData::grenades)
      .Field("humanDamageHuman", &GameModeData::humanDamageHuman)
      .Field("maps", &GameModeData::maps)
      .Field("gameLogicScript", &GameModeData::gameLogicScript);
  registry.AddAsset<GameModeDatabase>("GameModeDatabase").Field("gameMods", &GameModeDatabase::gameMods);
  registry.AddAsset<GameData>("GameData")
      .Field("humanColor", &GameData::humanColor)
      .Field("zombieColor", &GameData::zombieColor);
  registry.AddAsset<SoundData>("SoundData")
      .Field("humanWin", &SoundData::humanWin)
      .Field("zombieWin", &SoundData::zombieWin)
      .Field("infected", &SoundData::infected)
      .Field("timerSeconds", &SoundData::timerSeconds);
  // Only soundData is bound as a field; audioSource has no entry, so the registry cannot fill it.
  registry.AddComponent<SoundManager>("SoundManager")
      .Field("soundData", &SoundManager::soundData)
      .RoutineMethod("PlayTimeToInfection", &SoundManager::PlayTimeToInfection);
  // The string is the call's name, not the method's: "RoundIsOver" leads to RoundIsOverRpc.
  // NextRound is registered as taking arguments, the other two calls as taking none.
  registry.AddComponent<GameManager>("GameManager")
      .RemoteCall("RoundIsOver", &GameManager::RoundIsOverRpc)
      .RemoteCallWithArgs("NextRound", &GameManager::NextRoundRpc)
      .RemoteCall("PlaySoundTimerToInfection", &GameManager::PlaySoundTimerToInfectionRpc)
      .RoutineMethod("UpdateTime", &GameManager::UpdateTime);
  // Base ties each mode to GameManager, whose entry above holds the remote calls and UpdateTime.
  registry.AddComponent<Rotvane>("Rotvane").Base<GameManager>();
  registry.AddComponent<Survival>("Survival").Base<GameManager>();
  registry.AddComponent<GamemodeChecker>("GamemodeChecker");
}

}  // namespace hf
