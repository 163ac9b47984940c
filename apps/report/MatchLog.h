// What a match report shows, read from a simulator event log: the rounds in the order
// they were played, each with the map it was on, every player's path from its pose
// lines, the infections and kills, the count of humans against zombies over time and
// the scoreboard at the round's end. Lines the reader cannot use are skipped and named,
// so a cut-off or foreign log still gives a report.
#pragma once

#include <iosfwd>
#include <optional>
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

// The seconds the pose `i` of `path` stands for, up to `end`: it holds until the next
// one; the last pose, and one before a gap longer than a second (the player was gone),
// stand for none.
double PoseSeconds(const PlayerPath& path, std::size_t i, double end);

struct Mark {
  enum class Kind { Infection, Kill };
  Kind kind = Kind::Kill;
  double t = 0;
  std::string victim;
  std::string by;       // the killer or infecting player; "Infection" for the round's first zombie
  bool byGame = false;  // the game chose the victim as a first zombie: no player infected it
  Side victimSide = Side::Human;  // the victim's side just before, from its last pose
  std::string weapon;   // the killer's weapon, from its last hit on the victim; empty if none
  bool placed = false;  // whether the victim's position was known
  double x = 0, z = 0;
};

// A shot of a player's own App, where its player last stood and looked.
struct Shot {
  double t = 0;
  std::string shooter, weapon;
  int pellets = 0;  // rays cast; 0 for a grenade throw
  bool placed = false;
  double x = 0, z = 0, yaw = 0;
};

// A ray that delivered damage to a body part, as the shooter's App saw it.
struct Hit {
  double t = 0;
  std::string shooter, weapon, victim, hitbox;
  double damage = 0;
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
  std::vector<Shot> shots;
  std::vector<Hit> hits;
  // One entry at the start (every player of the round human) and at every change, up to
  // the round's end.
  std::vector<SideCount> timeline;
  // As the game's board shows them at `until`: kills most first, then deaths fewest
  // first, ties in the order the players first appear in the log.
  std::vector<ScoreLine> humans, zombies;
};

struct BadLine {
  int line = 0;  // from 1
  std::string why;
};

// A map whose first round the log stops in before it is over: only its start is known,
// so it is no round of the report.
struct MapStart {
  std::string map;
  double t = 0;
};

struct MatchLog {
  std::string mode;  // the room's "GameMode", as the master wrote it; empty if never
  std::vector<std::string> players;  // every player named, in the order the log first does
  std::vector<Round> rounds;
  std::optional<MapStart> nextMap;
  std::vector<BadLine> bad;
  int lines = 0;
};

MatchLog ReadMatchLog(std::istream& in);
// "3 lines of the log were skipped: line 4 (unknown type "bogus"), ..."; empty when none.
std::string BadLinesWarning(const MatchLog& log);

}  // namespace hf::report
