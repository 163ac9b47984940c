/*
 * Turns a local hit on a body part into a TakeDamage remote call to the client owning the struck
 * player. The player is found through the name of the root object, and the hit is scaled here,
 * before sending, so the receiver needs no knowledge of the body part.
 */
#include "game/weapons/HitBox.h"

#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "game/core/NetworkObjectManager.h"
#include "game/player/PlayerManager.h"
#include "net/client/Player.h"
#include "net/view/NetworkView.h"

namespace hf {

bool HitBox::TakeDamage(float damage, engine::Vector3 hitPoint, engine::Vector3 direction,
                        float impact, std::string fromPlayerId) {
  const std::string& name = transform().root().gameObject().name();
  NetworkObjectManager* registry = NetworkObjectManager::Instance();
  // Each step of this chain yields null if the one before it did, so the single owner test below
  // covers them all.
  PlayerManager* player = registry ? registry->GetPlayer(name) : nullptr;
  net::NetworkView* view = player ? player->photonView() : nullptr;
  net::Player* owner = view ? view->Owner() : nullptr;
  if (!owner) {
    app().log().Error("Hit on " + gameObject().name() + " refused: " + name +
                      " is no player in the room");
    return false;
  }
  // The values must stay in the parameter order of PlayerHealth::TakeDamage. With multiplier 2,
  // damage 30 and impact 20 are sent as 60 and 40; the point and direction go unscaled.
  view->RPC("TakeDamage", *owner,
            engine::ValueArray{engine::ValueCodec<float>::To(damage * multiplier),
                               engine::ValueCodec<engine::Vector3>::To(hitPoint),
                               engine::ValueCodec<engine::Vector3>::To(direction),
                               engine::ValueCodec<float>::To(impact * multiplier),
                               engine::ValueCodec<std::string>::To(fromPlayerId)});
  return true;
}

}  // namespace hf
