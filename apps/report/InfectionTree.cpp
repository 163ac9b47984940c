/*
 * Turns the infection marks of a round into a forest of nodes and draws it along a time axis.
 * BuildInfectionTree links each victim to the latest node of the player who infected it;
 * DrawInfectionTree walks from the roots to give each node a row, then draws the time grid, the
 * connecting lines, the dots with their names, and a legend. Nodes refer to each other by index,
 * so the order of the node list must not change once it is built.
 */
#include "report/InfectionTree.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <fmt/format.h>

#include "report/Canvas.h"

namespace hf::report {

// A parent is in the list before its children, so links cannot form a loop. If the game picks A, A
// infects B, and C, never seen infected, infects D, the nodes are A, B, C, D, the roots are 0 and
// 2, and B and D have the parents 0 and 2.
InfectionTree BuildInfectionTree(const Round& round) {
  InfectionTree tree;
  std::map<std::string, int> latest;  // a player's node as a zombie, once infected
  for (const Mark& m : round.marks) {
    if (m.kind != Mark::Kind::Infection) continue;
    InfectionNode n;
    n.nick = m.victim;
    n.t = m.t - round.start;
    n.chosenByGame = m.byGame;
    if (!m.byGame) {
      n.by = m.by;
      // A zombie that was never seen infected in this round still infects: it becomes a
      // root of its own, so every infection hangs in the tree.
      auto it = latest.find(m.by);
      if (it == latest.end()) {
        InfectionNode unknown;
        unknown.nick = m.by;
        // Its own time is not known, so it takes that of its first victim; the line between the
        // two is then purely vertical.
        unknown.t = n.t;
        tree.nodes.push_back(unknown);
        it = latest.emplace(m.by, static_cast<int>(tree.nodes.size() - 1)).first;
        tree.roots.push_back(it->second);
      }
      n.parent = it->second;
    }
    // The node is moved into the list, so from here on it is read through its index and no longer
    // through n.
    const int index = static_cast<int>(tree.nodes.size());
    tree.nodes.push_back(std::move(n));
    if (tree.nodes[index].parent < 0) {
      tree.roots.push_back(index);
    } else {
      tree.nodes[tree.nodes[index].parent].children.push_back(index);
    }
    // A player infected a second time gets a second node, and later victims hang under the newer
    // one.
    latest[tree.nodes[index].nick] = index;
  }
  return tree;
}

bool DrawInfectionTree(const Round& round, const InfectionTree& tree,
                       const std::filesystem::path& stem, std::string& error) {
  constexpr int kWidth = 800, kTop = 50, kRowHeight = 24, kLeft = 20, kRight = 170;
  // One row per node, in depth-first order: a player's victims right under it.
  std::vector<int> order;
  std::function<void(int)> visit = [&](int i) {
    order.push_back(i);
    for (int c : tree.nodes[i].children) visit(c);
  };
  for (int r : tree.roots) visit(r);
  // The inverse of the order: from a node's index to its row. Every node is a root or some
  // parent's child, so the walk reaches them all and no row is left unset.
  std::vector<int> row(tree.nodes.size());
  for (std::size_t i = 0; i < order.size(); ++i) row[order[i]] = static_cast<int>(i);
  // At least 1, as X divides by it, and late enough to keep every infection inside the time axis.
  double last = std::max(1.0, round.end - round.start);
  for (const InfectionNode& n : tree.nodes) last = std::max(last, n.t);
  // Time 0 is at pixel 20 and the last time at 630; the 170 pixels to the right are for the names.
  // With a last time of 100, second 50 is at 325.
  auto X = [&](double t) { return kLeft + t / last * (kWidth - kLeft - kRight); };
  auto Y = [&](int r) { return kTop + r * kRowHeight + kRowHeight / 2.0; };
  // An empty tree still gets one row, for its message; the last 50 pixels hold the legend.
  const int height = kTop + std::max<int>(1, static_cast<int>(order.size())) * kRowHeight + 50;
  return WriteBoth(
      stem, kWidth, height,
      [&](cairo_t* cr) {
        Page(cr, kLeft,
             fmt::format("Infections, {}, round {} (who infected whom, seconds into the round)",
                         round.map, round.number),
             14);
        if (tree.nodes.empty()) {
          cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
          Text(cr, kLeft, kTop + 16, "nobody was infected in this round", 12);
          return;
        }
        // Time grid.
        const double every = last > 200 ? 30 : last > 60 ? 10 : 5;
        cairo_set_line_width(cr, 1);
        for (double s = 0; s <= last + 1e-9; s += every) {
          cairo_set_source_rgba(cr, 0, 0, 0, 0.1);
          cairo_move_to(cr, X(s), kTop - 8);
          cairo_line_to(cr, X(s), height - 40);
          cairo_stroke(cr);
          cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
          Text(cr, X(s) - 6, kTop - 12, fmt::format("{:.0f}", s), 10);
        }
        // Elbows from each infecting zombie down to its victims.
        cairo_set_line_width(cr, 1.8);
        // Lines go first, so that the dots drawn later cover their ends.
        for (const InfectionNode& n : tree.nodes) {
          if (n.parent < 0) continue;
          const InfectionNode& p = tree.nodes[n.parent];
          // The node's index from its address; this works only because n is a reference into the
          // list and not a copy.
          const int me = row[&n - tree.nodes.data()];
          SetColour(cr, kZombieColour, 0.7);
          // Down at the time the parent turned, then right to the time of the victim, so the level
          // part shows how long the parent had been a zombie.
          cairo_move_to(cr, X(p.t), Y(row[n.parent]));
          cairo_line_to(cr, X(p.t), Y(me));
          cairo_line_to(cr, X(n.t), Y(me));
          cairo_stroke(cr);
        }
        for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
          const InfectionNode& n = tree.nodes[i];
          const double x = X(n.t), y = Y(row[i]);
          cairo_new_path(cr);
          cairo_arc(cr, x, y, n.parent < 0 ? 7 : 5, 0, 2 * M_PI);
          SetColour(cr, kZombieColour);
          cairo_fill_preserve(cr);
          cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
          cairo_set_line_width(cr, n.parent < 0 ? 2 : 1);
          cairo_stroke(cr);
          // A root the game did not choose shows no time, because its time is borrowed from its
          // victim.
          const std::string how = n.parent >= 0 ? fmt::format("{:.1f} s", n.t)
                                  : n.chosenByGame
                                      ? fmt::format("{:.1f} s, chosen by the game", n.t)
                                      : std::string("a zombie before the log shows how");
          Text(cr, x + 10, y + 4, n.nick + "  (" + how + ")", 12);
        }
        const double y = height - 18;
        cairo_new_path(cr);
        // The legend repeats the radius, widths and colours used above and has to change along
        // with them.
        cairo_arc(cr, kLeft + 7, y - 4, 7, 0, 2 * M_PI);
        SetColour(cr, kZombieColour);
        cairo_fill_preserve(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        Text(cr, kLeft + 20, y, "a first zombie", 12);
        SetColour(cr, kZombieColour, 0.7);
        cairo_set_line_width(cr, 1.8);
        cairo_move_to(cr, kLeft + 150, y - 12);
        cairo_line_to(cr, kLeft + 150, y - 4);
        cairo_line_to(cr, kLeft + 175, y - 4);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        Text(cr, kLeft + 182, y, "infected: from the zombie who did it to the victim, at the time",
             12);
      },
      error);
}

}  // namespace hf::report
