// Follows the room's first map for a whole-map run: it knows when that map is over
// (every round played and every phone of the room moved on to the next map) and keeps
// the final scoreboard as the game's own board shows it at the moment the map ends,
// before the next map clears the scores.
#pragma once

#include <string>
#include <vector>

namespace hf::net {
class SimHarness;
}

namespace hf::sim {

struct ScoreRow {
  std::string nickname;
  int kills = 0;
  int deaths = 0;
};

// One phone's scoreboard: humans and zombies apart, each in the board's order.
struct Scoreboard {
  std::string map;
  int round = 0;   // the room's round when it was read
  int rounds = 0;  // rounds per map
  std::vector<ScoreRow> humans, zombies;
  bool read = false;  // false: no phone had a match to read it from
};

class MapWatch {
 public:
  explicit MapWatch(net::SimHarness& sim) : sim_(sim) {}

  // Call after each frame.
  void Update();
  bool mapOver() const { return over_; }
  const std::string& firstMap() const { return firstMap_; }
  // The board at the end of the first map; before that, the latest one read.
  const Scoreboard& scoreboard() const { return board_; }
  // Reads the board now (the run stops before the map is over).
  void ReadNow();

 private:
  // The master phone, or the room's first phone when none is the master.
  int MasterPhone() const;
  bool Read(int phone);

  net::SimHarness& sim_;
  std::string firstMap_;
  bool over_ = false;
  Scoreboard board_;
};

// The board as text, sides apart:
//   Final scoreboard: Warehouse, round 3 of 3
//   Humans            Kills  Deaths
//     Player4             3       0
//   Zombies           Kills  Deaths
//     Player1             1       2
std::string FormatScoreboard(const Scoreboard& board, const std::string& title);

// What the board's Kills count, said under it: a zombie's Kills are mostly infections.
extern const char* const kKillsNote;

}  // namespace hf::sim
