// What a modified phone streams about itself: it moves its own player further or
// elsewhere than its movement allows, or keeps its health whatever hits it takes. Each
// acts on the phone's own player after the phone's frame, before the frame's stream write
// goes out, as patched game code on the phone would.
#include <algorithm>
#include <cmath>

#include "bots/cheat/CheatFamilies.h"
#include "engine/core/App.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "game/match/GameManager.h"
#include "game/player/PlayerManager.h"
#include "game/weapons/PlayerHealth.h"
#include "physics/CharacterController.h"

namespace hf::bots {
namespace {

// The phone's own living player, or null (in the lobby, between maps, dead).
PlayerManager* OwnPlayer(engine::App& app) {
  GameManager* match = GameManager::Instance->Get();
  PlayerManager* me = match ? match->localPlayerManager.Get() : nullptr;
  if (!me || &me->app() != &app) return nullptr;
  const PlayerHealth* health = me->playerHealth.Get();
  return health && health->death ? nullptr : me;
}

class MoveCheater : public Cheater {
 public:
  MoveCheater(Cheat cheat, const CheatTarget& target) : cheat_(cheat), app_(target.app), random_(target.seed) {}
  Cheat cheat() const override { return cheat_; }

  void Update() override {
    engine::AppScope scope(app_);
    PlayerManager* me = OwnPlayer(app_);
    if (!me) {
      last_.reset();
      return;
    }
    switch (cheat_) {
      case Cheat::Speed: Speed(*me); break;
      case Cheat::Teleport: Teleport(*me); break;
      case Cheat::GodMode: GodMode(*me); break;
      default: break;
    }
  }

 private:
  // Each frame's own step across the ground three times over, and never slower than three
  // times the fastest walk.
  void Speed(PlayerManager& me) {
    engine::Transform& body = me.transform();
    const engine::Vector3 here = body.position();
    if (last_ && last_->object == &me) {
      engine::Vector3 step = here - last_->position;
      step.y = 0;
      const float length = std::sqrt(step.x * step.x + step.z * step.z);
      const float fastest = 3.0f * 6.0f * 1.41421356f * app_.clock().deltaTime();
      // A spawn is a jump of its own, not a step.
      if (length > 1e-3f && length < 1.0f) {
        const engine::Vector3 extra = step * (std::max(3.0f * length, fastest) / length - 1.0f);
        if (physics::CharacterController* c = me.characterController.Get()) {
          c->Move(extra);
        } else {
          body.SetPosition(here + extra);
        }
      }
    }
    last_ = Last{&me, body.position()};
  }

  // Every few seconds, a jump to the far side of the map, clear of any spawn point.
  void Teleport(PlayerManager& me) {
    const double now = app_.clock().timeAsDouble();
    if (nextJumpS_ < 0) nextJumpS_ = now;
    if (now < nextJumpS_) return;
    nextJumpS_ = now + 2 + random_.Range(0.0f, 2.0f);
    GameManager* match = GameManager::Instance->Get();
    if (!match || match->spawnPoints.empty()) return;
    const engine::Vector3 here = me.transform().position();
    engine::Vector3 far = here;
    float farthest = -1;
    for (const auto& point : match->spawnPoints) {
      const engine::GameObject* o = point.Get();
      if (!o) continue;
      const float d = glm::distance(o->transform().position(), here);
      if (d > farthest) {
        farthest = d;
        far = o->transform().position();
      }
    }
    // A spot beside it that no spawn point is near, so that nothing passes it for a spawn.
    const float turn = random_.Range(0.0f, 6.2831853f);
    for (int k = 0; k < 8; ++k) {
      const float angle = turn + static_cast<float>(k) * 0.785398f;
      const engine::Vector3 to = far + engine::Vector3(std::cos(angle), 0.0f, std::sin(angle)) * 8.0f;
      bool clear = true;
      for (const auto& point : match->spawnPoints) {
        const engine::GameObject* o = point.Get();
        clear = clear && !(o && glm::distance(o->transform().position(), to) < 5.0f);
      }
      if (!clear) continue;
      me.transform().SetPosition(to);
      return;
    }
  }

  // Whatever a hit took, back to where the last respawn or infection set it.
  void GodMode(PlayerManager& me) {
    PlayerHealth* health = me.playerHealth.Get();
    if (!health) return;
    if (!full_ || last_ == std::nullopt || last_->object != &me || health->hp > lastHp_) full_ = health->hp;
    if (health->hp < *full_) health->hp = *full_;
    lastHp_ = health->hp;
    last_ = Last{&me, me.transform().position()};
  }

  struct Last {
    const PlayerManager* object;
    engine::Vector3 position;
  };
  Cheat cheat_;
  engine::App& app_;
  engine::Random random_;
  std::optional<Last> last_;
  double nextJumpS_ = -1;
  std::optional<float> full_;
  float lastHp_ = 0;
};

}  // namespace

std::unique_ptr<Cheater> MakeMoveCheater(Cheat cheat, const CheatTarget& target) {
  if (cheat != Cheat::Speed && cheat != Cheat::Teleport && cheat != Cheat::GodMode) return nullptr;
  return std::make_unique<MoveCheater>(cheat, target);
}

}  // namespace hf::bots
