/*
 * Turns a counted match into two JSON values. ReportDocument writes the full report with named
 * fields: summary, players, weapons, every round through RoundJson, and the heat points.
 * ReplayData writes only what the replay page draws, mostly as short arrays read by position, to
 * keep the many poses small. Poses, shots and marks in both carry seconds since their round began,
 * rounded to two decimals, and the small helpers at the top decide how absent values appear.
 */
#include "report/ReportJson.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "report/InfectionTree.h"

namespace hf::report {
namespace {

// Centimetres and hundredths of a second are what the log holds; more digits are noise.
double Round2(double v) {
  // Scales, rounds to a whole number and scales back: 12.3456 becomes 1234.56, then 1235, then
  // 12.35. Halves go away from zero, so negative coordinates mirror positive ones.
  return std::round(v * 100) / 100;
}

// Writes null for an empty string, so a reader can tell that there is no winner, weapon or
// infector without comparing against "".
Json OrNull(const std::string& s) {
  return s.empty() ? Json(nullptr) : Json(s);
}

Json Parts(const BodyParts& p) {
  return {{"head", p.head}, {"torso", p.torso}, {"legs", p.legs}, {"other", p.other}};
}

Json Scores(const std::vector<ScoreLine>& rows) {
  // Starting from an explicit array makes an empty list come out as [], where a default Json would
  // be null. The other lists in this code start the same way.
  Json out = Json::array();
  for (const ScoreLine& s : rows)
    out.push_back({{"nick", s.nick}, {"kills", s.kills}, {"deaths", s.deaths}});
  return out;
}

// Moves the mark from log time to round time: with a start of 120.5, a mark at 133.756 is written
// as 13.26. The infector is null when the game chose the victim, and x and z are null together
// when the mark has no place, so that 0 remains a real coordinate.
Json MarkJson(const Mark& m, double start) {
  return {{"t", Round2(m.t - start)},
          {"kind", m.kind == Mark::Kind::Kill ? "kill" : "infection"},
          {"victim", m.victim},
          {"victimSide", SideName(m.victimSide)},
          {"by", m.byGame ? Json(nullptr) : Json(m.by)},
          {"chosenByGame", m.byGame},
          {"weapon", OrNull(m.weapon)},
          {"x", m.placed ? Json(m.x) : Json(nullptr)},
          {"z", m.placed ? Json(m.z) : Json(nullptr)}};
}

Json RoundJson(std::size_t index, const Round& r) {
  // The index counts from 1 over the whole log, while number is the round's own. Start and end
  // stay in log time, unrounded, so that a round can be found again in the log; the times within
  // the round's lists of shots, hits and marks are relative to start.
  Json round = {{"index", index + 1}, {"number", r.number},
                {"map", r.map},       {"start", r.start},
                {"end", r.end},       {"seconds", Round2(r.end - r.start)},
                {"over", r.over},     {"winner", OrNull(r.winner)}};
  round["scoreboard"] = {{"humans", Scores(r.humans)}, {"zombies", Scores(r.zombies)}};
  // The reference points into round. It is done with before the next key is added, as are those
  // below, so nothing relies on it outliving an insertion; keep that order when adding lists.
  Json& timeline = round["timeline"] = Json::array();
  for (const SideCount& c : r.timeline)
    timeline.push_back(
        {{"t", Round2(c.t - r.start)}, {"humans", c.humans}, {"zombies", c.zombies}});
  Json& marks = round["marks"] = Json::array();
  for (const Mark& m : r.marks) marks.push_back(MarkJson(m, r.start));
  Json& tree = round["infectionTree"] = Json::array();
  // Nodes are written in the order of the list, so a parent given as a position in it also fits
  // the array written here. A negative parent, meaning none, becomes null.
  for (const InfectionNode& n : BuildInfectionTree(r).nodes)
    tree.push_back({{"nick", n.nick},
                    {"t", Round2(n.t)},
                    {"by", OrNull(n.by)},
                    {"chosenByGame", n.chosenByGame},
                    {"parent", n.parent < 0 ? Json(nullptr) : Json(n.parent)}});
  Json& shots = round["shots"] = Json::array();
  for (const Shot& s : r.shots)
    shots.push_back({{"t", Round2(s.t - r.start)},
                     {"shooter", s.shooter},
                     {"weapon", s.weapon},
                     {"pellets", s.pellets}});
  Json& hits = round["hits"] = Json::array();
  for (const Hit& h : r.hits)
    hits.push_back({{"t", Round2(h.t - r.start)},
                    {"shooter", h.shooter},
                    {"weapon", h.weapon},
                    {"victim", h.victim},
                    {"hitbox", h.hitbox},
                    {"damage", h.damage}});
  Json& paths = round["paths"] = Json::array();
  for (const PlayerPath& p : r.paths) {
    Json points = Json::array();
    // A pose is a bare array [t, x, y, z, yaw, side] rather than an object, since poses are by far
    // the longest lists to repeat names in. Unlike the replay's poses it keeps y and spells the
    // side out.
    for (const PosePoint& q : p.points)
      points.push_back({Round2(q.t - r.start), q.x, q.y, q.z, q.yaw, SideName(q.side)});
    paths.push_back({{"nick", p.nick}, {"points", std::move(points)}});
  }
  return round;
}

}  // namespace

Json ReportDocument(const MatchLog& match, const MatchStats& stats,
                    const std::vector<MapHeat>& heat, const std::vector<std::string>& warnings,
                    const std::string& logName) {
  Json doc = {{"format", "hordefall-report"},
              {"version", 1},
              {"log", logName},
              {"mode", OrNull(match.mode)},
              {"warnings", warnings}};
  Json maps = Json::array();
  Json rounds = Json::array();
  for (std::size_t i = 0; i < match.rounds.size(); ++i) {
    const Round& r = match.rounds[i];
    // Lists each map once, in the order first played: Warehouse, Docks, Warehouse gives two
    // entries. The search is linear, which is fine for the few maps of a match.
    if (std::find(maps.begin(), maps.end(), r.map) == maps.end()) maps.push_back(r.map);
    rounds.push_back({{"index", i + 1},
                      {"map", r.map},
                      {"number", r.number},
                      {"winner", OrNull(r.winner)},
                      {"seconds", Round2(r.end - r.start)},
                      {"over", r.over}});
  }
  doc["summary"] = {{"maps", maps},
                    {"rounds", rounds},
                    {"shots", stats.shots},
                    {"pellets", stats.pellets},
                    {"hits", stats.hits},
                    {"infections", stats.infections},
                    {"kills", stats.kills},
                    {"bestHuman", OrNull(stats.bestHuman)},
                    {"bestZombie", OrNull(stats.bestZombie)}};
  // Both branches must have the same type, hence the explicit Json around nullptr. The time is
  // written as the log has it, because it belongs to no round.
  doc["nextMap"] =
      match.nextMap ? Json{{"map", match.nextMap->map}, {"t", match.nextMap->t}} : Json(nullptr);
  Json& players = doc["players"] = Json::array();
  // Accuracy is the unrounded ratio of hits to pellets, from 0 for a player who fired nothing; the
  // seconds are rounded because they are sums of many small differences.
  for (const PlayerStats& p : stats.players)
    players.push_back({{"nick", p.nick},
                       {"shots", p.shots},
                       {"pellets", p.pellets},
                       {"hits", p.hits},
                       {"accuracy", p.Accuracy()},
                       {"parts", Parts(p.parts)},
                       {"damageDealt", p.damageDealt},
                       {"damageTaken", p.damageTaken},
                       {"kills", p.kills},
                       {"infections", p.infections},
                       {"deaths", p.deaths},
                       {"humanSeconds", Round2(p.humanSeconds)},
                       {"zombieSeconds", Round2(p.zombieSeconds)}});
  Json& weapons = doc["weapons"] = Json::array();
  for (const WeaponStats& w : stats.weapons)
    weapons.push_back({{"weapon", w.weapon},
                       {"shots", w.shots},
                       {"pellets", w.pellets},
                       {"hits", w.hits},
                       {"parts", Parts(w.parts)},
                       {"damage", w.damage},
                       {"kills", w.kills}});
  Json& roundsOut = doc["rounds"] = Json::array();
  for (std::size_t i = 0; i < match.rounds.size(); ++i)
    roundsOut.push_back(RoundJson(i, match.rounds[i]));
  Json& heatOut = doc["heatmaps"] = Json::array();
  for (const MapHeat& h : heat) {
    // Each kind gets its entry with its unit even when it has no points, so a reader can look a
    // kind up by name without checking for it first.
    Json kinds = Json::object();
    for (HeatKind kind : kHeatKinds) {
      Json points = Json::array();
      for (const HeatPoint& p : h.Of(kind)) points.push_back({p.x, p.z, Round2(p.weight)});
      kinds[HeatKindName(kind)] = {{"unit", HeatKindUnit(kind)}, {"points", std::move(points)}};
    }
    heatOut.push_back({{"map", h.map}, {"smoothing", 1.5}, {"kinds", std::move(kinds)}});
  }
  return doc;
}

Json ReplayData(const MatchLog& match, const std::vector<const MapOutline*>& maps) {
  // The names are a contract with the page's script, which leaves out triggers, gives water and
  // ladders their own colours and shades everything else by height. A new Footprint::Kind needs an
  // entry here, or the at() below throws std::out_of_range.
  static const std::map<Footprint::Kind, const char*> kKinds = {
      {Footprint::Kind::Solid, "solid"},
      {Footprint::Kind::Water, "water"},
      {Footprint::Kind::Ladder, "ladder"},
      {Footprint::Kind::Trigger, "trigger"}};
  Json out;
  // An object even without maps, as the page looks maps up by name and draws an empty background
  // for one it doesn't find. The pointers in maps are followed unchecked and must not be null.
  Json& mapsOut = out["maps"] = Json::object();
  for (const MapOutline* m : maps) {
    Json shapes = Json::array();
    for (const Footprint& f : m->shapes) {
      Json outline = Json::array();
      for (const auto& [x, z] : f.outline) outline.push_back({Round2(x), Round2(z)});
      shapes.push_back({{"kind", kKinds.at(f.kind)}, {"top", Round2(f.top)}, {"outline", outline}});
    }
    mapsOut[m->map] = std::move(shapes);
  }
  Json& rounds = out["rounds"] = Json::array();
  for (std::size_t i = 0; i < match.rounds.size(); ++i) {
    const Round& r = match.rounds[i];
    // Maps a nick to its position in this round's players array; the numbers start again with each
    // round.
    std::map<std::string, int> index;
    Json players = Json::array();
    for (const PlayerPath& p : r.paths) {
      // Taken before the player is added, so the first path gets 0, the second 1. The page
      // compares these numbers with its own loop index over the same array.
      index[p.nick] = static_cast<int>(players.size());
      // [t, x, z, yaw, side]: side 0 human, 1 zombie, 2 dead.
      Json poses = Json::array();
      // Height is dropped, as the page looks straight down. The side goes out as the enum's number
      // and the page uses it as an index into its list of names, so reordering Side would change
      // what is shown.
      for (const PosePoint& q : p.points)
        poses.push_back({Round2(q.t - r.start), q.x, q.z, q.yaw, static_cast<int>(q.side)});
      players.push_back({{"nick", p.nick}, {"poses", std::move(poses)}});
    }
    Json shots = Json::array();
    for (const Shot& s : r.shots) {
      auto who = index.find(s.shooter);
      // A shot needs a player number and a place, because the page draws it from the shooter's dot
      // or, when that isn't shown, from the place given here. One lacking either is left out; the
      // full report still lists it.
      if (!s.placed || who == index.end()) continue;
      shots.push_back({Round2(s.t - r.start), who->second, s.x, s.z, s.yaw});
    }
    Json marks = Json::array();
    for (const Mark& m : r.marks) {
      // The page draws a mark as a ring at its coordinates, so one without a place has nothing to
      // show there.
      if (!m.placed) continue;
      marks.push_back({Round2(m.t - r.start), m.kind == Mark::Kind::Kill ? "kill" : "infection",
                       m.victim, m.x, m.z});
    }
    // Here end is the length of the round, not a log time: a round from 120.5 to 300.5 gets 180.
    // The page uses it as the scrubber's maximum and stops its clock there.
    rounds.push_back({{"index", i + 1},
                      {"map", r.map},
                      {"number", r.number},
                      {"end", Round2(r.end - r.start)},
                      {"winner", OrNull(r.winner)},
                      {"players", std::move(players)},
                      {"shots", std::move(shots)},
                      {"marks", std::move(marks)}});
  }
  return out;
}

}  // namespace hf::report
