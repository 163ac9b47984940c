// How the infection spread in a round: who infected whom and when, from the first
// zombies the game chose, as a tree, and its picture (SVG and PNG).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "report/MatchLog.h"

namespace hf::report {

struct InfectionNode {
  std::string nick;
  double t = 0;    // seconds into the round
  std::string by;  // who infected it; empty for a root
  // A first zombie; a root that is not is a zombie the log never shows infected (it
  // turned before the log starts).
  bool chosenByGame = false;
  int parent = -1;  // index of the infecting player's node; -1 for a root
  std::vector<int> children;
};

struct InfectionTree {
  std::vector<InfectionNode> nodes;  // in the order of the infections
  std::vector<int> roots;            // first zombies, and zombies whose own infection the log lacks
};

InfectionTree BuildInfectionTree(const Round& round);

// Writes `stem`.svg and `stem`.png: time to the right, one line per infected player.
bool DrawInfectionTree(const Round& round, const InfectionTree& tree,
                       const std::filesystem::path& stem, std::string& error);

}  // namespace hf::report
