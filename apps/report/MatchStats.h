// The figures of a whole match, counted from the rounds a match log holds: per player
// (shots and what they hit, damage both ways, kills, infections, deaths, time on each
// side), per weapon, and the match's totals and best players.
#pragma once

#include <string>
#include <vector>

#include "report/MatchLog.h"

namespace hf::report {

// Hits by body part: the hitboxes a skin has.
struct BodyParts {
  int head = 0, torso = 0, legs = 0, other = 0;
  int Total() const { return head + torso + legs + other; }
};

struct PlayerStats {
  std::string nick;
  int shots = 0;    // trigger pulls and grenade throws
  int pellets = 0;  // rays cast: a shotgun's shot counts each of its pellets
  int hits = 0;     // rays that delivered damage
  BodyParts parts;
  double damageDealt = 0, damageTaken = 0;
  int kills = 0;                               // players it killed
  int infections = 0;                          // humans it turned
  int deaths = 0;                              // times it was killed
  double humanSeconds = 0, zombieSeconds = 0;  // alive on each side, over every round
  double Accuracy() const { return pellets > 0 ? static_cast<double>(hits) / pellets : 0; }
};

struct WeaponStats {
  std::string weapon;
  int shots = 0, pellets = 0, hits = 0;
  BodyParts parts;
  double damage = 0;
  int kills = 0;
};

struct MatchStats {
  std::vector<PlayerStats> players;  // in the order the log first names them
  std::vector<WeaponStats> weapons;  // by name
  int shots = 0, pellets = 0, hits = 0, infections = 0, kills = 0;
  // The best human by kills (then damage dealt), the best zombie by infections given
  // (then kills); empty when nobody scored on that side.
  std::string bestHuman, bestZombie;
};

MatchStats CountMatchStats(const MatchLog& log);

}  // namespace hf::report
