/*
 * Chooses and shows the third-person body of a player copy. Awake gathers the sibling parts,
 * subscribes to infection and respawn, and shows the skin named in the owner's properties; later
 * events lead to the same ActiveSkin. That method finds or creates the body, hides the others, and
 * points the animator, spine bone and weapon root at it. The skins and hitboxes maps are caches
 * keyed by skin name, and currentSkin picks the hit box list that ChangePlayerHitBoxLayer works
 * on.
 */
#include "game/player/PlayerSkin.h"

#include "engine/animation/Animator.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/data/Resources.h"
#include "game/core/PlayerProperties.h"
#include "game/match/GameManager.h"
#include "game/movement/FPSController.h"
#include "game/netsync/PlayerSync.h"
#include "game/netsync/StreamFaults.h"
#include "game/player/PlayerEvents.h"
#include "game/player/PlayerManager.h"
#include "game/player/SkinData.h"
#include "game/player/SkinDatabase.h"
#include "game/weapons/HitBox.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/view/NetworkView.h"
#include "physics/Layers.h"

namespace hf {

bool PlayerSkin::IsOwnersCopy() const {
  auto* view = GetComponent<net::NetworkView>();
  return view && view->IsMine();
}

void PlayerSkin::Awake() {
  playerManager = GetComponent<PlayerManager>();
  if (playerManager) {
    // An animator or weapon root that is already set wins; the manager's is only the fallback.
    if (!animator) animator = playerManager->animator.Get();
    playerEvents = playerManager->playerEvents.Get();
    playerSync = playerManager->playerSync.Get();
    if (!networkWeaponRoot && playerManager->playerWeaponManager) {
      networkWeaponRoot = playerManager->playerWeaponManager->networkWeaponRoot;
    }
  }
  if (GameManager* gm = GameManager::Instance->Get()) skinDatabase = gm->skinDatabase;
  if (!skinDatabase) skinDatabase = app().resources().Load<SkinDatabase>("SkinDatabase");
  // The owner's copy leaves here with its references filled but no subscriptions and no body.
  if (IsOwnersCopy()) return;
  if (playerEvents) {
    // The handlers hold a Ref and test it on each call, so an event raised after this component is
    // gone does nothing.
    engine::Ref<PlayerSkin> self(this);
    playerEvents->OnPlayerInfection += [self](std::string skin, bool first) {
      if (PlayerSkin* s = self.Get()) s->OnPlayerInfection(std::move(skin), first);
    };
    playerEvents->OnPlayerRespawn += [self](PlayerType type, std::string skin) {
      if (PlayerSkin* s = self.Get()) s->OnPlayerRespawn(type, std::move(skin));
    };
  }
  auto* view = GetComponent<net::NetworkView>();
  net::Player* owner = view ? view->Owner() : nullptr;
  if (!owner || !playerManager) return;
  bool human = playerManager->playerType == PlayerType::Human;
  ActiveSkin(
      PlayerProperties::GetPlayerType(*owner),
      human ? PlayerProperties::GetHumanSkin(*owner) : PlayerProperties::GetZombieSkin(*owner));
}

void PlayerSkin::ActiveSkin(PlayerType type, const std::string& skin) {
  SkinData* data = nullptr;
  // A cached entry whose object has been destroyed gives null here, so the body is created again
  // and the entry overwritten.
  if (auto it = skins.find(skin); it != skins.end()) data = it->second.Get();
  if (!data && skinDatabase) {
    const auto& list =
        type == PlayerType::Human ? skinDatabase->playerSkins : skinDatabase->zombieSkins;
    for (const engine::Template* t : list) {
      if (!t || t->name != skin) continue;
      // Placing the body under skinRoot is what lets SyncPosture fold it.
      engine::GameObject* made = app().Instantiate(*t, skinRoot ? skinRoot.Get() : &transform());
      data = made ? made->GetComponent<SkinData>() : nullptr;
      if (data) skins[skin] = data;
      break;
    }
  }
  if (!data) {
    // A name no skin of that side has (another client's bad property or call): the body
    // shown so far stays, rather than none at all.
    auto* view = GetComponent<net::NetworkView>();
    net::Player* owner = view ? view->Owner() : nullptr;
    StreamFaults::Report(app(), owner ? owner->actorNumber : 0, "unknown skin",
                         skin.empty() ? std::string("(none)") : skin);
    return;
  }
  // The chosen body is left out, so picking the skin already shown does not switch it off and on.
  for (auto& [name, instance] : skins) {
    if (instance && instance.Get() != data) instance->gameObject().SetActive(false);
  }
  data->transform().SetAsFirstSibling();
  if (animator) {
    animator->SetController(data->animatorController);
    animator->SetAvatar(data->avatar);
  }
  data->gameObject().SetActive(true);
  if (animator) {
    animator->SetEnabled(true);
    // Rebind comes last, once controller, avatar and active body all belong to the new skin.
    animator->Rebind();
  }
  if (playerSync) playerSync->SetSpineBone(data->spineRoot.Get());
  if (engine::Transform* weapons = networkWeaponRoot.Get()) {
    // A zombie, or a human skin without a hand bone, has the weapon root hidden instead.
    if (type == PlayerType::Human && data->weaponRootHand) {
      weapons->gameObject().SetActive(true);
      weapons->SetParent(data->weaponRootHand.Get());
      weapons->SetPositionAndRotation(data->weaponRootHand->position(),
                                      data->weaponRootHand->rotation());
    } else {
      weapons->gameObject().SetActive(false);
    }
  }
  if (!hitboxes.count(skin)) {
    auto& list = hitboxes[skin];
    for (HitBox* h : data->gameObject().GetComponentsInChildren<HitBox>(true)) list.emplace_back(h);
  }
  // Must be set before the call below, which looks up the hit boxes by this name.
  currentSkin = skin;
  ChangePlayerHitBoxLayer();
}

void PlayerSkin::ChangePlayerHitBoxLayer() {
  auto it = hitboxes.find(currentSkin);
  if (it == hitboxes.end() || !playerManager) return;
  // The side is read from the manager, not from the type given to ActiveSkin, so playerType has to
  // be current before this runs.
  int layer = playerManager->playerType == PlayerType::Human ? physics::layers::kHumanHitBox
                                                             : physics::layers::kZombieHitBox;
  for (auto& h : it->second) {
    if (h) h->gameObject().SetLayer(layer);
  }
}

void PlayerSkin::SyncPosture(bool crouch) {
  // The skin keeps its feet on the bottom of the movement controller's capsule.
  constexpr FPSController::Capsule kStand = FPSController::kStanding;
  constexpr FPSController::Capsule kCrouch = FPSController::kCrouching;
  constexpr float kCrouchFold = kCrouch.height / kStand.height;
  // The lift is the distance between the two capsule bottoms. For example, heights 2 and 1 with
  // both centres at 0 put the bottoms at -1 and -0.5, giving a lift of 0.5 and a fold of 0.5.
  constexpr float kCrouchLift =
      (kCrouch.centerY - kCrouch.height / 2) - (kStand.centerY - kStand.height / 2);
  engine::Transform* root = skinRoot.Get();
  if (!root) return;
  engine::Vector3 at = root->localPosition();
  // Remembered on the first call only; later heights are computed from it, so repeated crouch
  // updates do not add up.
  if (!standingRootY_) standingRootY_ = at.y;
  root->SetLocalPosition(engine::Vector3(at.x, *standingRootY_ + (crouch ? kCrouchLift : 0), at.z));
  engine::Vector3 scale = root->localScale();
  root->SetLocalScale(engine::Vector3(scale.x, crouch ? kCrouchFold : 1.0f, scale.z));
}

void PlayerSkin::OnPlayerInfection(std::string skin, bool) {
  if (!IsOwnersCopy()) ActiveSkin(PlayerType::Zombie, skin);
}

// Only a human respawn changes the body here; the zombie body comes with the infection event.
void PlayerSkin::OnPlayerRespawn(PlayerType playerType, std::string skin) {
  if (!IsOwnersCopy() && playerType == PlayerType::Human) ActiveSkin(PlayerType::Human, skin);
}

}  // namespace hf
