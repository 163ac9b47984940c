// The match report's figures against a hand-made log whose answers are worked out by
// hand (KnownMatchLog.h): per player and per weapon, the totals, the round across a
// change of map, the infection tree, the heatmaps' points, and the JSON document against
// its documented shape.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "KnownMatchLog.h"
#include "report/Heatmaps.h"
#include "report/InfectionTree.h"
#include "report/MatchReport.h"
#include "report/MatchStats.h"
#include "report/ReportJson.h"
#include "support/TempDir.h"

namespace hf::report {
namespace {

namespace fs = std::filesystem;
using known::kAnn;
using known::kBob;
using known::kCid;

// Parses the text from memory, so the figures are checked without a folder. The tests that write a
// report put the same text into a file of their own.
MatchLog ReadKnown() {
  std::istringstream in(known::KnownMatchText());
  return ReadMatchLog(in);
}

// A file that cannot be opened gives an empty string and no error, so a lost page is noticed by
// the searches for text that must be in it.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The expected rows fill this by position, so the order of the fields matters. The part columns
// are counts of hits, dealt and taken are damage, human and zombie are seconds spent alive on that
// side.
struct PlayerRow {
  std::string nick;
  int shots, pellets, hits, head, torso, legs;
  double dealt, taken;
  int kills, infections, deaths;
  double human, zombie;
};

TEST(ReportStatsTest, PlayersAndWeaponsHaveTheFiguresWorkedOutByHand) {
  const MatchLog log = ReadKnown();
  // Stops here on a bad line, since a skipped event would shift the figures below and hide the
  // cause.
  ASSERT_TRUE(log.bad.empty()) << BadLinesWarning(log);
  const MatchStats stats = CountMatchStats(log);
  // Bob's stale zombie pose at 10.25 counts for nothing; Cid's second as dead neither.
  const std::vector<PlayerRow> expected = {
      {kAnn, 4, 4, 3, 1, 2, 0, 144, 0, 1, 0, 0, 9.75, 0},
      {kBob, 2, 8, 3, 0, 0, 3, 54, 50, 0, 0, 0, 5.5, 4},
      {kCid, 1, 1, 1, 0, 1, 0, 50, 198, 0, 1, 1, 1.75, 7},
  };
  // Fatal, because the loop indexes both lists with the same i. Players are compared by position,
  // so their order is tested too.
  ASSERT_EQ(stats.players.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const PlayerRow& e = expected[i];
    const PlayerStats& p = stats.players[i];
    SCOPED_TRACE(e.nick);
    EXPECT_EQ(p.nick, e.nick);
    EXPECT_EQ(std::make_tuple(p.shots, p.pellets, p.hits),
              std::make_tuple(e.shots, e.pellets, e.hits));
    // The parts add up to the hits, for Ann 1 head + 2 torso = 3. Part other must stay 0: no hit
    // in this log falls outside the three named parts.
    EXPECT_EQ(std::make_tuple(p.parts.head, p.parts.torso, p.parts.legs, p.parts.other),
              std::make_tuple(e.head, e.torso, e.legs, 0));
    // Both columns sum to the same 248: dealt 144 + 54 + 50, taken 0 + 50 + 198. Cid's 198 is
    // Ann's 144 and Bob's 54 together.
    EXPECT_DOUBLE_EQ(p.damageDealt, e.dealt);
    EXPECT_DOUBLE_EQ(p.damageTaken, e.taken);
    EXPECT_EQ(std::make_tuple(p.kills, p.infections, p.deaths),
              std::make_tuple(e.kills, e.infections, e.deaths));
    EXPECT_NEAR(p.humanSeconds, e.human, 1e-9);
    EXPECT_NEAR(p.zombieSeconds, e.zombie, 1e-9);
  }
  // Bob's grenade adds a shot but no pellet, so 3 hits over 8 pellets is 0.375. Dividing by his 2
  // shots would give 1.5.
  EXPECT_DOUBLE_EQ(stats.players[1].Accuracy(), 3.0 / 8) << "a shotgun's pellets count one by one";

  // name, shots, pellets, hits, damage, kills: the kill is Ann's Ak47 (her hit came after
  // Bob's grenade caught Cid).
  std::vector<std::tuple<std::string, int, int, int, double, int>> weapons;
  // Flattened to tuples so that one comparison covers the figures and the order of the weapons.
  for (const WeaponStats& w : stats.weapons)
    weapons.emplace_back(w.weapon, w.shots, w.pellets, w.hits, w.damage, w.kills);
  EXPECT_EQ(weapons, (decltype(weapons){{"Ak47", 4, 4, 3, 144, 1},
                                        {"HEGrenade", 1, 0, 0, 0, 0},
                                        {"HunterHands", 1, 1, 1, 50, 0},
                                        {"Xml1014", 1, 8, 3, 54, 0}}));
  // Shots 4 + 2 + 1, pellets 4 + 8 + 1, hits 3 + 3 + 1. The 2 infections exceed the players' sum
  // of 1, because the game's own choice of Cid is credited to no player.
  EXPECT_EQ(std::make_tuple(stats.shots, stats.pellets, stats.hits, stats.infections, stats.kills),
            std::make_tuple(7, 13, 7, 2, 1));
  EXPECT_EQ(stats.bestHuman, kAnn);
  EXPECT_EQ(stats.bestZombie, kCid);
}

// The log runs on into the next map: that is no round, its scores are not the old
// map's, and the one round tells its own story from its start to its end.
TEST(ReportStatsTest, ARoundAcrossAChangeOfMapStartsAtItsStartAndEndsAtItsEnd) {
  const MatchLog log = ReadKnown();
  ASSERT_EQ(log.rounds.size(), 1u);
  const Round& r = log.rounds[0];
  EXPECT_EQ(r.map, "Warehouse");
  EXPECT_EQ(log.mode, "Infection");
  EXPECT_TRUE(r.over);
  EXPECT_EQ(r.winner, "humans");
  // Times in a Round are seconds of the log, here 10 to 20, while the infection tree further down
  // counts from the round's start.
  EXPECT_DOUBLE_EQ(r.start, 10);
  EXPECT_DOUBLE_EQ(r.end, 20);
  // Checked before the arrow is used, as dereferencing an empty optional is undefined.
  ASSERT_TRUE(log.nextMap.has_value());
  EXPECT_EQ(log.nextMap->map, "Outpost");
  EXPECT_DOUBLE_EQ(log.nextMap->t, 25.5);

  // Time, humans, zombies, with an entry where the count changes. Cid turns at 12 s, is dead and
  // on neither side at 14 s, is a zombie again at 15 s, and Bob turns at 16 s.
  std::vector<std::tuple<double, int, int>> counts;
  for (const SideCount& c : r.timeline) counts.emplace_back(c.t, c.humans, c.zombies);
  EXPECT_EQ(counts, (std::vector<std::tuple<double, int, int>>{
                        {10, 3, 0}, {12, 2, 1}, {14, 2, 0}, {15, 2, 1}, {16, 1, 2}}))
      << "all human at the start, the stale pose left out, nothing after the end";

  // In order of time: the game infects Cid, Ann kills Cid, Cid infects Bob. victimSide is the side
  // the victim was on at that moment, hence Zombie for the kill and Human for Bob's infection.
  ASSERT_EQ(r.marks.size(), 3u);
  EXPECT_TRUE(r.marks[0].byGame);
  EXPECT_EQ(r.marks[1].weapon, "Ak47");
  EXPECT_EQ(r.marks[1].victimSide, Side::Zombie);
  EXPECT_FALSE(r.marks[2].byGame);
  EXPECT_EQ(r.marks[2].victimSide, Side::Human);

  // Three marks give two nodes, as the kill adds none. Node times count from the round's start: 12
  // - 10 = 2 for Cid and 16 - 10 = 6 for Bob.
  const InfectionTree tree = BuildInfectionTree(r);
  ASSERT_EQ(tree.nodes.size(), 2u);
  // Roots, parents and children are indices into nodes, so the nodes must keep their order once
  // the tree is built.
  EXPECT_EQ(tree.roots, std::vector<int>{0});
  EXPECT_EQ(tree.nodes[0].nick, kCid);
  EXPECT_TRUE(tree.nodes[0].by.empty());
  EXPECT_DOUBLE_EQ(tree.nodes[0].t, 2);
  EXPECT_EQ(tree.nodes[1].nick, kBob);
  EXPECT_EQ(tree.nodes[1].parent, 0);
  EXPECT_DOUBLE_EQ(tree.nodes[1].t, 6);

  const std::vector<MapHeat> heat = CollectHeat(log);
  ASSERT_EQ(heat.size(), 1u) << "no heatmap of the next map's first seconds";
  auto places = [&](HeatKind kind) {
    std::vector<std::pair<double, double>> out;
    for (const HeatPoint& p : heat[0].Of(kind)) out.emplace_back(p.x, p.z);
    return out;
  };
  // A human is lost where the infection happened, Cid at (10, 5) and Bob at (0, 10). Cid was later
  // killed on the same spot, so that point belongs to both kinds.
  EXPECT_EQ(places(HeatKind::HumansLost),
            (std::vector<std::pair<double, double>>{{10, 5}, {0, 10}}));
  EXPECT_EQ(places(HeatKind::ZombiesKilled), (std::vector<std::pair<double, double>>{{10, 5}}));
  double seconds = 0;
  // For Presence the weight is in seconds. Bob's 9.5 is 5.5 human + 4 zombie and Cid's 8.75 is
  // 1.75 + 7; the second Cid spent dead is left out.
  for (const HeatPoint& p : heat[0].Of(HeatKind::Presence)) seconds += p.weight;
  EXPECT_NEAR(seconds, 9.75 + 9.5 + 8.75, 1e-9) << "every living second of every player";

  testing_support::TempDir dir{"report-stats"};
  std::ofstream(dir / "match.jsonl") << known::KnownMatchText();
  // The last field asks for report.json. It is false here, and the end of this test checks that no
  // such file appears.
  ReportResult written = WriteMatchReport({dir / "match.jsonl", dir / "out", {}, false});
  ASSERT_TRUE(written.ok) << written.error;
  const std::string page = ReadFile(written.index);
  // The log names the game as "Infection" where an infecting player's nickname would stand. The
  // page has to put that into words and not show it as a player.
  EXPECT_NE(page.find("Cid chosen by the game"), std::string::npos);
  EXPECT_EQ(page.find("infected by Infection"), std::string::npos);
  EXPECT_NE(page.find("Outpost: next map started"), std::string::npos);
  EXPECT_EQ(page.find("Outpost, round"), std::string::npos);
  for (HeatKind kind : kHeatKinds)
    EXPECT_TRUE(fs::exists(dir / "out" / (HeatmapFileStem("Warehouse", kind) + ".svg")));
  EXPECT_TRUE(fs::exists(dir / "out" / (RoundFileStem(0, r) + "-infections.svg")));
  EXPECT_FALSE(fs::exists(dir / "out" / "report.json")) << "only with --json";
}

// Who infected whom: the game's first zombie and its line, and a zombie the log never
// shows infected (it turned before the log starts) as a root of its own.
TEST(ReportStatsTest, TheInfectionTreeHangsEveryInfectionFromItsZombie) {
  // Filled by hand with a start and marks alone. The start is 100 and not 0 so that a time left in
  // log seconds would show up as 105 instead of 5.
  Round r;
  r.start = 100;
  // Takes seconds into the round and stores log seconds. An infector called "Infection" marks the
  // game's own choice.
  auto infect = [&](double t, const std::string& by, const std::string& victim) {
    Mark m;
    m.kind = Mark::Kind::Infection;
    m.t = 100 + t;
    m.by = by;
    m.byGame = by == "Infection";
    m.victim = victim;
    r.marks.push_back(m);
  };
  infect(5, "Infection", "Ann");
  infect(9, "Ann", "Bob");
  // Zed has no infection of his own, so he gets a root node at 10 s, the time of his first victim,
  // placed just before Cid. That moves Dan to index 4 and Eve to index 5.
  infect(10, "Zed", "Cid");
  Mark kill;
  kill.kind = Mark::Kind::Kill;
  kill.t = 111;
  kill.by = "Cid";
  kill.victim = "Ann";
  r.marks.push_back(kill);  // kills are no part of the tree
  infect(12, "Bob", "Dan");
  // Ann was killed at 11 s, yet Eve still hangs from her node: a death does not take a zombie out
  // of the tree.
  infect(13, "Ann", "Eve");
  const InfectionTree tree = BuildInfectionTree(r);
  // nick, seconds in, parent, chosen by the game
  std::vector<std::tuple<std::string, double, int, bool>> nodes;
  for (const InfectionNode& n : tree.nodes)
    nodes.emplace_back(n.nick, n.t, n.parent, n.chosenByGame);
  EXPECT_EQ(nodes, (decltype(nodes){{"Ann", 5, -1, true},
                                    {"Bob", 9, 0, false},
                                    {"Zed", 10, -1, false},
                                    {"Cid", 10, 2, false},
                                    {"Dan", 12, 1, false},
                                    {"Eve", 13, 0, false}}));
  EXPECT_EQ(tree.roots, (std::vector<int>{0, 2}));
  EXPECT_EQ(tree.nodes[0].children, (std::vector<int>{1, 5}));
}

// The shape notation of docs/report-json.md, checked over a document.
void CheckShape(const Json& shape, const Json& value, const std::string& where,
                std::vector<std::string>& faults) {
  // A string in the shape names a type, an object lists the exact fields, an array of one element
  // describes every item of a list, and a longer array describes a tuple field by field. Faults
  // are collected with their path rather than stopping at the first.
  if (shape.is_string()) {
    std::string type = shape.get<std::string>();
    if (const auto bar = type.find("|null"); bar != std::string::npos) {
      if (value.is_null()) return;
      type = type.substr(0, bar);
    }
    // A type name outside these four is never satisfied, so a misspelt shape is reported too. A
    // number accepts integers, but an integer does not accept 1.0.
    const bool ok = type == "string"    ? value.is_string()
                    : type == "number"  ? value.is_number()
                    : type == "integer" ? value.is_number_integer()
                    : type == "boolean" ? value.is_boolean()
                                        : false;
    if (!ok) faults.push_back(where + ": " + value.dump().substr(0, 40) + " is not " + type);
    return;
  }
  // Must come before the plain object branch, which would otherwise look for a field called
  // "nullable" in the value.
  if (shape.is_object() && shape.size() == 1 && shape.contains("nullable")) {
    if (!value.is_null()) CheckShape(shape["nullable"], value, where, faults);
    return;
  }
  if (shape.is_object()) {
    // push_back returns void, so this records the fault and leaves in one statement. Going on
    // would look up keys in something that is no object.
    if (!value.is_object()) return faults.push_back(where + " is not an object");
    for (const auto& [key, inner] : shape.items()) {
      if (!value.contains(key))
        faults.push_back(where + "." + key + " is missing");
      else
        CheckShape(inner, value[key], where + "." + key, faults);
    }
    // The other direction: a field added to the report without being added to the shape is a fault
    // as well.
    for (const auto& [key, inner] : value.items())
      if (!shape.contains(key)) faults.push_back(where + "." + key + " is not in the shape");
    return;
  }
  if (!value.is_array()) return faults.push_back(where + " is not an array");
  // An empty list passes, as there is no item to check.
  if (shape.size() == 1) {
    for (std::size_t i = 0; i < value.size(); ++i)
      CheckShape(shape[0], value[i], where + "[" + std::to_string(i) + "]", faults);
    return;
  }
  // Lengths are compared first, so that the loop below never indexes past the end of the value.
  if (value.size() != shape.size())
    return faults.push_back(where + " has " + std::to_string(value.size()) + " fields, not " +
                            std::to_string(shape.size()));
  for (std::size_t i = 0; i < shape.size(); ++i)
    CheckShape(shape[i], value[i], where + "[" + std::to_string(i) + "]", faults);
}

TEST(ReportStatsTest, TheJsonDocumentHasItsDocumentedShapeAndTheFigures) {
  const Json shape = Json::parse(ReadFile(fs::path(HF_DOCS_DIR) / "report-json-shape.json"));
  testing_support::TempDir dir{"report-json"};
  std::ofstream(dir / "match.jsonl") << known::KnownMatchText();
  ReportResult written = WriteMatchReport({dir / "match.jsonl", dir / "out", {}, true});
  ASSERT_TRUE(written.ok) << written.error;
  ASSERT_EQ(written.json, dir / "out" / "report.json");
  const Json doc = Json::parse(ReadFile(written.json));
  std::vector<std::string> faults;
  CheckShape(shape, doc, "report", faults);
  EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);

  // The shape check itself finds what is wrong.
  Json spoiled = doc;
  // Three changes but two faults expected: a string for an integer, a field taken away, and a null
  // the shape permits.
  spoiled["players"][0]["kills"] = "1";
  spoiled["rounds"][0].erase("timeline");
  spoiled["nextMap"] = nullptr;  // allowed
  std::vector<std::string> found;
  CheckShape(shape, spoiled, "report", found);
  EXPECT_EQ(found, (std::vector<std::string>{"report.players[0].kills: \"1\" is not integer",
                                             "report.rounds[0].timeline is missing"}));

  EXPECT_EQ(doc["summary"]["bestZombie"], kCid);
  EXPECT_EQ(doc["nextMap"]["map"], "Outpost");
  // No player infected Cid, so the document has null for the infector and the flag beside it tells
  // why.
  EXPECT_EQ(doc["rounds"][0]["marks"][0]["by"], nullptr);
  EXPECT_EQ(doc["rounds"][0]["marks"][0]["chosenByGame"], true);
  EXPECT_EQ(doc["rounds"][0]["infectionTree"][1]["parent"], 0);
  EXPECT_DOUBLE_EQ(doc["players"][1]["accuracy"].get<double>(), 0.375);
  EXPECT_EQ(doc["heatmaps"][0]["kinds"]["zombies-killed"]["points"],
            Json::parse("[[10.0, 5.0, 1.0]]"));
}

}  // namespace
}  // namespace hf::report
