// What a match report shows, read from a simulator event log: the rounds in the order
// they were played, each with the map it was on, every player's path from its pose
// lines, the infections and kills, the count of humans against zombies over time and
// the scoreboard at the round's end. Lines the reader cannot use are skipped and named,
// so a cut-off or foreign log still gives a report.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace hf::report {

enum class Side { Human, Zombie, Dead };
const char* SideName(Side side);

struct PosePoint {
  double t = 0;
  double x = 0, y = 0, z = 0;
  double yaw = 0;
  Side side = Side::Human;
};

struct PlayerPath {
  std::string nick;
  std::vector<PosePoint> points;
};

struct Mark {
  enum class Kind { Infection, Kill };
  Kind kind = Kind::Kill;
  double t = 0;
  std::string victim;
  std::string by;       // the killer or infecting player; "Infection" for the round's first zombie
  bool placed = false;  // whether the victim's position was known
  double x = 0, z = 0;
};

struct SideCount {
  double t = 0;
  int humans = 0, zombies = 0;
};

struct ScoreLine {
  std::string nick;
  int kills = 0, deaths = 0;
};

struct Round {
  int number = 0;  // the room's round on its map, from 1
  std::string map;
  double start = 0;
  double end = 0;      // when the round was over, or when the log stops
  bool over = false;   // false: the log stops before the round was over
  std::string winner;  // "humans" or "zombies", once over
  double until = 0;    // where the round's lines stop: the next round's start or the log's end
  std::vector<PlayerPath> paths;
  std::vector<Mark> marks;
  std::vector<SideCount> timeline;  // one entry at the start and at every change
  // As the game's board shows them at `until`: kills most first, then deaths fewest
  // first, ties in the order the players first appear in the log.
  std::vector<ScoreLine> humans, zombies;
};

struct BadLine {
  int line = 0;  // from 1
  std::string why;
};

struct MatchLog {
  std::vector<Round> rounds;
  std::vector<BadLine> bad;
  int lines = 0;
};

MatchLog ReadMatchLog(std::istream& in);
// "3 lines of the log were skipped: line 4 (unknown type "bogus"), ..."; empty when none.
std::string BadLinesWarning(const MatchLog& log);

}  // namespace hf::report
