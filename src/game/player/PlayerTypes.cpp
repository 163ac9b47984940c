#include "engine/animation/AnimatorController.h"
#include "engine/animation/Avatar.h"
#include "engine/data/TypeRegistry.h"
#include "game/GameTypes.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/player/SkinData.h"
#include "game/player/SkinDatabase.h"

namespace hf {

void RegisterPlayerTypes(engine::TypeRegistry& registry) {
  registry.AddComponent<PlayerEvents>("PlayerEvents")
      .RemoteCall("OnPlayerRespawnSendNetwork", &PlayerEvents::OnPlayerRespawnSendNetwork)
      .RemoteCall("OnPlayerDeathSendNetwork", &PlayerEvents::OnPlayerDeathSendNetwork);
  registry.AddComponent<PlayerManager>("PlayerManager");
  registry.AddComponent<SkinData>("SkinData")
      .Field("weaponRootHand", &SkinData::weaponRootHand)
      .Field("spineRoot", &SkinData::spineRoot)
      .Field("animatorController", &SkinData::animatorController)
      .Field("avatar", &SkinData::avatar);
  registry.AddAsset<SkinDatabase>("SkinDatabase")
      .Field("playerSkins", &SkinDatabase::playerSkins)
      .Field("zombieSkins", &SkinDatabase::zombieSkins);
}

}  // namespace hf
