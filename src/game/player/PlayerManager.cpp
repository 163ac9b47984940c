#include "game/player/PlayerManager.h"

#include "engine/core/GameObject.h"
#include "game/core/NetworkObjectManager.h"
#include "game/core/PlayerProperties.h"
#include "game/player/PlayerEvents.h"
#include "net/client/Player.h"
#include "net/view/NetworkView.h"

namespace hf {

void PlayerManager::Awake() {
  photonView = GetComponent<net::NetworkView>();
  playerEvents = GetComponent<PlayerEvents>();
  if (net::Player* owner = photonView ? photonView->Owner() : nullptr) {
    gameObject().SetName(owner->nickName);
    playerType = PlayerProperties::GetPlayerType(*owner);
  }
  ShowSide();
  if (playerEvents) {
    engine::Ref<PlayerManager> self(this);
    playerEvents->OnPlayerRespawn += [self](PlayerType type, std::string) {
      if (PlayerManager* m = self.Get()) {
        m->playerType = type;
        m->ShowSide();
      }
    };
  }
}

void PlayerManager::ShowSide() {
  if (playerType == PlayerType::Human) gameObject().SetTag("Human");
  if (playerType == PlayerType::Zombie) gameObject().SetTag("Zombie");
}

void PlayerManager::OnEnable() {
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  if (!registry) return;
  registeredName_ = gameObject().name();
  registry->AddPlayer(registeredName_, this);
}

void PlayerManager::OnDisable() {
  if (NetworkObjectManager* registry = NetworkObjectManager::Instance()) {
    if (registry->GetPlayer(registeredName_) == this) registry->RemovePlayer(registeredName_);
  }
}

}  // namespace hf
