// Runs the timed effects grenades put on a player: a fire buff burns it for a while, a
// freeze buff stops its movement and knockback. Every client runs the buff on its copy so
// the particle shows everywhere; only the owner's client is frozen, and only the owner's
// health takes the burns (the others' calls merely predict it). A respawn ends every buff.
#pragma once

#include <string>
#include <vector>

#include "engine/core/AppStatic.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/routines/Routine.h"
#include "game/core/PlayerType.h"
#include "game/player/GameEvent.h"

namespace hf {

class FPSController;
class PlayerEvents;
class PlayerHealth;
class PlayerKnockback;

// A buff that started or ended on this App's copy of a player, for the event log.
struct BuffReport {
  std::string player;  // the player object's name: its owner's nickname
  std::string buff;
  bool active = false;
};

class PlayerBuff : public engine::Component {
 public:
  static inline engine::AppStatic<GameEvent<BuffReport>> OnBuffReport;

  struct Buff {
    std::string name;  // what a grenade's buffName refers to
    float time = 0;    // seconds
    bool freeze = false;
    bool fire = false;
    float damage = 0;  // per tick of a fire buff
    float damageDelay = 0.5f;
    engine::Ref<engine::ParticleSystem> particle;
  };

  std::vector<Buff> buffs;
  engine::Ref<FPSController> fPSController;
  engine::Ref<PlayerHealth> playerHealth;
  engine::Ref<PlayerEvents> playerEvents;
  engine::Ref<PlayerKnockback> playerKnockback;
  bool buffProcess = false;  // a buff is running
  std::string fromPlayerId = "Grenade";

  void Awake() override;

  // A name no buff has starts nothing (one log line).
  void SetBuff(std::string name, std::string playerId);
  const Buff* GetBuffByName(const std::string& name) const;

  // The routines "ActiveBuff" and "Damage".
  engine::Routine ActiveBuff(Buff buff);
  engine::Routine Damage(Buff buff);

  void OnPlayerRespawn(PlayerType type, std::string skin);

 private:
  bool IsMine() const;
  void Freeze(bool on);
};

}  // namespace hf
