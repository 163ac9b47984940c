// The authoritative scoreboard of a refereed room: what the referee saw of each map,
// counted on its own copy of the room rather than taken from the players' own figures.
// A death is a player's own death flag turning on, a kill of the last player whose hit
// on it the referee let through shortly before. A human turning zombie is a death too,
// and an infection given by a zombie whose infecting hit on it the referee let through
// shortly before (the one the victim's own client named, as every client shows it, else
// the last). Time as human and as zombie follows each player's side; a round won is one
// its side won.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/AppStatic.h"
#include "game/player/GameEvent.h"

namespace hf::engine {
class App;
}
namespace hf::net {
class RoomClient;
struct Player;
struct JudgedCall;
}  // namespace hf::net

namespace hf {

struct ScoreboardLine {
  std::string nickname;
  // The account the player's connection was admitted for, as the referee first saw it
  // (empty: the server admits players without accounts).
  std::string accountId;
  int kills = 0, deaths = 0, infections = 0, roundsWon = 0;
  double humanSeconds = 0, zombieSeconds = 0;
};

struct MatchScoreboard {
  std::string room, map, mode;
  // False when the room closed before the map was over.
  bool complete = true;
  double seconds = 0;  // how long the map was played, on the referee's clock
  std::vector<ScoreboardLine> players;  // in the order they first played on the map
};

// Raised on a referee's App at the end of each map it referees.
inline engine::AppStatic<GameEvent<const MatchScoreboard&>> OnRefereeScoreboard;

class RefereeScoreKeeper {
 public:
  RefereeScoreKeeper(engine::App& app, net::RoomClient& client, std::string room)
      : app_(app), client_(client), room_(std::move(room)) {}
  // A hit or an infection the referee let through.
  void Passed(const net::JudgedCall& call);
  // After each of the referee's frames of `dt` seconds; at the change of map it raises
  // OnRefereeScoreboard with the map that ended.
  void AfterFrame(double dt);
  // The map being played ends unfinished (the room closes): its board so far, raised
  // like the others; nothing when no map was played.
  void Close();

 private:
  struct Tally {
    ScoreboardLine line;
    int order = 0;
    bool dead = false;
    int side = 0;  // the player property's value: 1 human, 2 zombie
    std::string lastHitBy;
    double lastHitAt = -1e9;
    std::map<std::string, double> infectingHits;  // by zombie: when the last one passed
    std::string turnedBy;  // the zombie its own client said turned it
  };
  Tally& Of(const std::string& nickname);
  // A player's tally, holding its account from the first time it is seen with one.
  Tally& Of(const net::Player& player);
  // The zombie a human that just turned is credited to; clears what led to it.
  static std::string InfectedBy(Tally& t, double now);
  void Raise(bool complete);

  engine::App& app_;
  net::RoomClient& client_;
  std::string room_, map_, mode_;
  std::map<std::string, Tally> tallies_;
  bool roundOver_ = false;
  double seconds_ = 0;
};

}  // namespace hf
