/*
 * Counts a whole match in one pass over its rounds. Counter keeps one row for each nick and one
 * for each weapon name, and CountMatchStats feeds it the poses, shots, hits and marks of a round
 * in turn, raising the match totals beside them. When the rounds are done the rows are moved out,
 * players without figures are dropped, and the best human and best zombie are picked from those
 * left.
 */
#include "report/MatchStats.h"

#include <algorithm>
#include <map>

namespace hf::report {
namespace {

// Matches the hitbox name exactly, case included; an empty or unknown name counts as other, so the
// four parts still add up to the number of hits.
void CountPart(BodyParts& parts, const std::string& hitbox) {
  if (hitbox == "Head") {
    ++parts.head;
  } else if (hitbox == "Torso") {
    ++parts.torso;
  } else if (hitbox == "Legs") {
    ++parts.legs;
  } else {
    ++parts.other;
  }
}

class Counter {
 public:
  // The index stores a position in players_, not a pointer, because the vector may move its rows
  // as it grows. For the same reason a returned reference holds only until a call adds another
  // nick.
  PlayerStats& Player(const std::string& nick) {
    // The size is read before the row is added, so with two players present a new nick gets index
    // 2, which is where emplace_back then puts it.
    auto [it, added] = index_.try_emplace(nick, players_.size());
    if (added) {
      players_.emplace_back();
      players_.back().nick = nick;
    }
    return players_[it->second];
  }
  // Map nodes stay in place, so unlike a player's row this reference survives later additions.
  WeaponStats& Weapon(const std::string& name) {
    WeaponStats& w = weapons_[name];
    w.weapon = name;
    return w;
  }
  // Leaves index_ pointing at rows that are gone, so call this last, with no Player call after it.
  std::vector<PlayerStats> TakePlayers() { return std::move(players_); }
  std::vector<WeaponStats> TakeWeapons() {
    std::vector<WeaponStats> out;
    // The map iterates in key order, which is what sorts the weapons by name.
    for (auto& [name, w] : weapons_) out.push_back(std::move(w));
    return out;
  }

 private:
  std::map<std::string, std::size_t> index_;
  std::vector<PlayerStats> players_;
  std::map<std::string, WeaponStats> weapons_;
};

}  // namespace

MatchStats CountMatchStats(const MatchLog& log) {
  MatchStats out;
  Counter c;
  // Rows for the log's own player list come first and fix the order of the result; nicks met only
  // in rounds follow as they turn up.
  for (const std::string& nick : log.players) c.Player(nick);
  for (const Round& r : log.rounds) {
    for (const PlayerPath& p : r.paths) {
      PlayerStats& s = c.Player(p.nick);
      // Each pose contributes the seconds PoseSeconds gives it to the side it was in; a pose on
      // neither side adds to neither sum.
      for (std::size_t i = 0; i < p.points.size(); ++i) {
        const double dt = PoseSeconds(p, i, r.end);
        if (p.points[i].side == Side::Human) s.humanSeconds += dt;
        if (p.points[i].side == Side::Zombie) s.zombieSeconds += dt;
      }
    }
    for (const Shot& shot : r.shots) {
      PlayerStats& s = c.Player(shot.shooter);
      WeaponStats& w = c.Weapon(shot.weapon);
      // A shot of 8 pellets of which 3 do damage ends up as 1 shot, 8 pellets and 3 hits, hence an
      // accuracy of 3 / 8 = 0.375.
      ++s.shots, ++w.shots, ++out.shots;
      s.pellets += shot.pellets, w.pellets += shot.pellets, out.pellets += shot.pellets;
    }
    for (const Hit& h : r.hits) {
      PlayerStats& s = c.Player(h.shooter);
      WeaponStats& w = c.Weapon(h.weapon);
      ++s.hits, ++w.hits, ++out.hits;
      CountPart(s.parts, h.hitbox);
      CountPart(w.parts, h.hitbox);
      s.damageDealt += h.damage;
      w.damage += h.damage;
      // The victim is looked up last on purpose: a new nick may make the vector grow, and s must
      // not be used after that.
      c.Player(h.victim).damageTaken += h.damage;
    }
    for (const Mark& m : r.marks) {
      if (m.kind == Mark::Kind::Kill) {
        ++out.kills;
        ++c.Player(m.victim).deaths;
        ++c.Player(m.by).kills;
        // A kill without a weapon name still counts for the players and the match, but makes no
        // nameless weapon row.
        if (!m.weapon.empty()) ++c.Weapon(m.weapon).kills;
      } else {
        ++out.infections;
        c.Player(m.victim);
        // When the game itself chose the victim, the infection enters the match total but no
        // player is credited.
        if (!m.byGame) ++c.Player(m.by).infections;
      }
    }
  }
  out.players = c.TakePlayers();
  // Players the log names but no round holds (only on another map, say) have no figures.
  out.players.erase(std::remove_if(out.players.begin(), out.players.end(),
                                   [](const PlayerStats& p) {
                                     return p.shots == 0 && p.hits == 0 && p.damageTaken == 0 &&
                                            p.humanSeconds == 0 && p.zombieSeconds == 0 &&
                                            p.deaths == 0 && p.kills == 0;
                                   }),
                    out.players.end());
  out.weapons = c.TakeWeapons();
  // These point into out.players, so the choice has to follow the erase, which shifts rows. With 5
  // kills each, 420 damage beats 300; on a full tie the earlier row stays, as only a strictly
  // better one replaces it.
  const PlayerStats* human = nullptr;
  const PlayerStats* zombie = nullptr;
  for (const PlayerStats& p : out.players) {
    if (p.kills > 0 && (!human || p.kills > human->kills ||
                        (p.kills == human->kills && p.damageDealt > human->damageDealt)))
      human = &p;
    if (p.infections > 0 && (!zombie || p.infections > zombie->infections ||
                             (p.infections == zombie->infections && p.kills > zombie->kills)))
      zombie = &p;
  }
  if (human) out.bestHuman = human->nick;
  if (zombie) out.bestZombie = zombie->nick;
  return out;
}

}  // namespace hf::report
