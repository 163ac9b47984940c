// Cheats on the hits a phone sends, played as a modified client would: after each frame
// the cheater picks a victim among its own copies of the room and sends the call its
// forged gun or hands would, straight through the victim's network view.
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <glm/geometric.hpp>

#include "bots/cheat/CheatFamilies.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/MathUtil.h"
#include "game/core/NetworkObjectManager.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/referee/StaticSight.h"
#include "game/weapons/LocalWeapon.h"
#include "game/weapons/PlayerHealth.h"
#include "game/weapons/PlayerWeaponManager.h"
#include "net/client/RoomClient.h"
#include "net/view/NetworkView.h"

namespace hf::bots {
namespace {

// How far from its victim the far infection strikes.
constexpr float kFarInfectionM = 10;
// How far beside the line to its victim a shot through walls finds scenery all the same.
constexpr float kHiddenMarginM = 0.6f;
constexpr double kHiddenForS = 0.5;

bool Alive(const PlayerManager& p) { return p.playerHealth && !p.playerHealth->death; }

engine::Vector3 Chest(const PlayerManager& p) { return p.transform().position() + engine::Vector3(0, 1.2f, 0); }

class HitCheater final : public Cheater {
 public:
  HitCheater(Cheat cheat, const CheatTarget& target) : cheat_(cheat), app_(target.app), client_(target.client) {}
  Cheat cheat() const override { return cheat_; }

  void Update() override {
    if (!client_.InRoom()) return;
    GameManager* match = GameManager::Instance->Get();
    PlayerManager* me = match ? match->localPlayerManager.Get() : nullptr;
    if (!me || !Alive(*me)) return;
    const double now = app_.clock().timeAsDouble();
    if (cheat_ == Cheat::FarInfection) return Infect(*me, now);
    PlayerWeaponManager* weapons = me->playerWeaponManager.Get();
    LocalWeapon* weapon = weapons ? weapons->GetCurrentLocalWeapon() : nullptr;
    if (!me->IsHuman() || !weapon || weapon->fireRate <= 0 || weapon->damage <= 0) return;
    const double interval = 1.0 / weapon->fireRate / (cheat_ == Cheat::FireRate ? 3.0 : 1.0);
    if (now < next_) return;
    PlayerManager* victim = Victim(*me, weapon->distance);
    if (!victim) return;
    next_ = now + interval;
    const float damage = weapon->damage * (cheat_ == Cheat::Damage ? 10.0f : 1.0f);
    const engine::Vector3 at = me->transform().position();
    engine::Vector3 direction = victim->transform().position() - at;
    direction.y = 0;
    direction = engine::math::Normalized(direction);
    net::NetworkView* view = victim->photonView();
    if (!view || !view->Owner()) return;
    view->RPC("TakeDamage", *view->Owner(),
              {engine::Value(damage), engine::Value(at), engine::Value(direction), engine::Value(weapon->impact),
               engine::Value(client_.NickName())});
  }

 private:
  // A zombie within the weapon's range: in plain sight for the forged damage and rate,
  // behind fixed scenery for the shot through walls.
  PlayerManager* Victim(PlayerManager& me, float range) {
    NetworkObjectManager* registry = NetworkObjectManager::Instance();
    if (!registry || !me.playerCamera) return nullptr;
    const engine::Vector3 eye = me.playerCamera->transform().position();
    PlayerManager* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (auto& [name, ref] : registry->players) {
      PlayerManager* p = ref.Get();
      if (!p || p == &me || !p->IsZombie() || !Alive(*p)) continue;
      const float d = engine::math::Distance(eye, Chest(*p));
      if (d > range || d >= bestDistance) continue;
      if (cheat_ == Cheat::ThroughWalls ? !HiddenAWhile(name, eye, *p) : StaticSceneryBetween(eye, Chest(*p))) continue;
      best = p;
      bestDistance = d;
    }
    return best;
  }

  // Behind fixed scenery from well beside its camera to well beside its body: no shot of
  // an honest phone near a corner could have reached it.
  static bool Hidden(const engine::Vector3& eye, const PlayerManager& victim) {
    engine::Vector3 side = glm::cross(Chest(victim) - eye, engine::Vector3(0, 1, 0));
    const float length = glm::length(side);
    side = length > 1e-4f ? side * (kHiddenMarginM / length) : engine::Vector3(kHiddenMarginM, 0, 0);
    const engine::Vector3 feet = victim.transform().position();
    for (const engine::Vector3& from : {eye, eye + side, eye - side}) {
      for (const engine::Vector3& to : {feet, Chest(victim), Chest(victim) + engine::Vector3(0, 0.6f, 0),
                                        Chest(victim) + side, Chest(victim) - side}) {
        if (!StaticSceneryBetween(from, to)) return false;
      }
    }
    return true;
  }

  // Hidden for longer than any rewind looks back: a player who just stepped behind a
  // wall was in sight when the shooter's copy showed it.
  bool HiddenAWhile(const std::string& name, const engine::Vector3& eye, const PlayerManager& victim) {
    const double now = app_.clock().timeAsDouble();
    if (!Hidden(eye, victim)) {
      hiddenSince_.erase(name);
      return false;
    }
    return now - hiddenSince_.try_emplace(name, now).first->second >= kHiddenForS;
  }

  // As a zombie, the nearest human at least kFarInfectionM away, at the hands' own rate.
  void Infect(PlayerManager& me, double now) {
    if (!me.IsZombie() || now < next_) return;
    NetworkObjectManager* registry = NetworkObjectManager::Instance();
    if (!registry) return;
    PlayerManager* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (auto& [name, ref] : registry->players) {
      PlayerManager* p = ref.Get();
      if (!p || p == &me || !p->IsHuman() || !Alive(*p)) continue;
      const float d = engine::math::Distance(me.transform().position(), p->transform().position());
      if (d >= kFarInfectionM && d < bestDistance) best = p, bestDistance = d;
    }
    if (!best || !best->photonView() || !best->photonView()->Owner()) return;
    next_ = now + 1.0;
    best->photonView()->RPC("Infection", *best->photonView()->Owner(), {engine::Value(client_.NickName())});
  }

  Cheat cheat_;
  engine::App& app_;
  net::RoomClient& client_;
  double next_ = 0;
  std::map<std::string, double> hiddenSince_;  // by nickname
};

}  // namespace

std::unique_ptr<Cheater> MakeHitCheater(Cheat cheat, const CheatTarget& target) {
  switch (cheat) {
    case Cheat::Damage:
    case Cheat::FireRate:
    case Cheat::ThroughWalls:
    case Cheat::FarInfection: return std::make_unique<HitCheater>(cheat, target);
    default: return nullptr;
  }
}

}  // namespace hf::bots
