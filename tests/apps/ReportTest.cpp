// The match report: what it reads from a small known event log (rounds, paths, marks,
// the count of sides, the scoreboards), the files it writes, the map outlines it draws,
// the log lines it cannot use, and the hordefall-report program's exit codes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "CaseName.h"
#include "report/Canvas.h"
#include "report/MapOutline.h"
#include "report/MatchReport.h"
#include "report/RoundPictures.h"
#include "sim/EventLog.h"
#include "support/TempDir.h"

namespace hf::report {
namespace {

namespace fs = std::filesystem;
using sim::Json;

// The font caches behind the pictures' text live for the process; freed at its end so
// the leak checker sees none.
class FontCaches : public ::testing::Environment {
 public:
  // Runs once after the last test, when no picture is left to be drawn with the fonts.
  void TearDown() override { ReleaseFontCaches(); }
};
// The initialiser registers the environment before the tests run. GoogleTest owns the object from
// then on, so it must not be deleted here.
const auto* const kFontCaches = ::testing::AddGlobalTestEnvironment(new FontCaches);

const std::string kAnn = "Ann";
const std::string kBob = "Bob & <Co>";  // a nickname the page must escape

// Two phones on Warehouse. Round 1: both human, the game infects Bob at 3 s, Ann kills
// Bob at 4 s, the master ends the round at 4.5 s. Round 2 starts at 9.5 s and the log
// stops at 11 s with the round still running, as the master loads the next map.
std::vector<std::string> SmallLog() {
  std::vector<std::string> lines;
  // Goes through the simulator's own MakeEvent, so the lines have the format a real run writes.
  auto add = [&](double t, const std::string& app, const std::string& nick, const char* type,
                 Json fields) {
    lines.push_back(sim::MakeEvent(t, app, nick, type, fields).dump());
  };
  // Height and yaw are the same for every pose; the tests below tell poses apart by x, z and side.
  auto pose = [&](double t, const std::string& app, const std::string& nick, double x, double z,
                  const char* side) {
    add(t, app, nick, "pose", Json{{"pos", {x, 1.08, z}}, {"yaw", 90.0}, {"side", side}});
  };
  // A player's own property, reported by that player's phone. Room properties such as RoundKey
  // have another scope and no player, so they are added directly.
  auto prop = [&](double t, const std::string& app, const std::string& nick, const char* key,
                  int value) {
    add(t, app, nick, "prop",
        Json{{"scope", "player"}, {"player", nick}, {"key", key}, {"value", value}});
  };
  add(1, "Player1", kAnn, "scene", Json{{"name", "Warehouse"}});
  add(1, "Player2", kBob, "scene", Json{{"name", "Warehouse"}});
  // This starts round 1, so the round begins at 2 s although the first pose comes at 2.25 s. The
  // scene lines stand before it, so the map is known by then.
  add(2, "Player1", kAnn, "prop", Json{{"scope", "room"}, {"key", "RoundKey"}, {"value", 1}});
  prop(2, "Player1", kAnn, "PlayerType", 1);
  prop(2, "Player2", kBob, "PlayerType", 1);
  // Ann walks along x from 0 to 9 while Bob stays at x 10 and moves 0.5 along z per step, so a
  // position tells which pose it came from. Quarter seconds are exact in binary, which is why t ==
  // 3 and t == 4 below do match, at i = 3 and i = 7.
  for (int i = 0; i < 10; ++i) {
    const double t = 2.25 + 0.25 * i;  // 2.25 .. 4.5
    pose(t, "Player1", kAnn, i, 0, "human");
    // Three human poses, four as a zombie, three dead.
    const char* bob = t < 3 ? "human" : t < 4 ? "zombie" : "dead";
    pose(t, "Player2", kBob, 10, 0.5 * i, bob);
    if (t == 3) {
      // Both phones show the same line in their kill feed. The report has to make one mark of the
      // two.
      add(3, "Player1", kAnn, "killfeed", Json{{"killer", "Infection"}, {"killed", kBob}});
      add(3, "Player2", kBob, "killfeed", Json{{"killer", "Infection"}, {"killed", kBob}});
      add(3, "Player2", kBob, "hud", Json{{"widget", "hp"}, {"text", "2000"}});
      prop(3, "Player2", kBob, "PlayerType", 2);
    }
    if (t == 4) {
      // The victim's phone announces its death and names the killer. Together with the two kill
      // feed lines below, one of them 0.02 s later, the log tells of this kill three times, and
      // one mark is expected.
      add(4, "Player2", kBob, "rpc_send",
          Json{{"method", "OnPlayerDeathSendNetwork"},
               {"target", "others"},
               {"view", 2001},
               {"args", {kAnn}}});
      add(4, "Player2", kBob, "killfeed", Json{{"killer", kAnn}, {"killed", kBob}});
      add(4.02, "Player1", kAnn, "killfeed", Json{{"killer", kAnn}, {"killed", kBob}});
      prop(4, "Player2", kBob, "Deaths", 1);
      prop(4.02, "Player1", kAnn, "Kills", 1);
    }
  }
  // Sets the end of round 1 at 4.5 s. The round's until stays open up to the next RoundKey at 9.5
  // s.
  add(4.5, "Player1", kAnn, "rpc_send",
      Json{{"method", "RoundIsOver"}, {"target", "all"}, {"view", 1}, {"args", Json::array()}});
  add(9.5, "Player1", kAnn, "prop", Json{{"scope", "room"}, {"key", "RoundKey"}, {"value", 2}});
  prop(9.5, "Player2", kBob, "PlayerType", 1);
  // Infected before its first pose of the round: where it stood is not known.
  add(9.6, "Player2", kBob, "killfeed", Json{{"killer", kAnn}, {"killed", kBob}});
  // Six poses from 9.75 to 11 s. The last has the same time as the change of map but stands before
  // it in the log, so it still belongs to round 2.
  for (int i = 0; i < 6; ++i) {
    pose(9.75 + 0.25 * i, "Player1", kAnn, -5, i, "human");
    pose(9.75 + 0.25 * i, "Player2", kBob, 5, -i, "human");
  }
  // The master moves on to the next map as the log stops: no round to show there.
  add(11, "Player1", kAnn, "scene", Json{{"name", "Outpost"}});
  add(11, "Player1", kAnn, "prop", Json{{"scope", "room"}, {"key", "RoundKey"}, {"value", 1}});
  return lines;
}

// Ends every line with a newline, the last one included, as a log that was closed properly.
std::string Text(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

MatchLog Read(const std::string& text) {
  std::istringstream in(text);
  return ReadMatchLog(in);
}

// The pointer leads into the round's own list, so the MatchLog must outlive it. Null means the
// player has no path in this round.
const PlayerPath* PathOf(const Round& r, const std::string& nick) {
  for (const PlayerPath& p : r.paths)
    if (p.nick == nick) return &p;
  return nullptr;
}

// Binary mode matters for the PNG files, whose signature contains line-end bytes that a text mode
// may change.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ReportTest, TheSmallLogHasItsRoundsPathsMarksAndScores) {
  // Held in a local for the whole test, since the rounds and paths below are references and
  // pointers into it.
  MatchLog log = Read(Text(SmallLog()));
  EXPECT_TRUE(log.bad.empty()) << BadLinesWarning(log);
  ASSERT_EQ(log.rounds.size(), 2u);

  const Round& first = log.rounds[0];
  EXPECT_EQ(first.number, 1);
  EXPECT_EQ(first.map, "Warehouse");
  EXPECT_DOUBLE_EQ(first.start, 2);
  EXPECT_TRUE(first.over);
  EXPECT_DOUBLE_EQ(first.end, 4.5);
  EXPECT_EQ(first.winner, "humans");
  // end is when the round was decided, until is when the next one began; the 5 s between belong to
  // neither side's play.
  EXPECT_DOUBLE_EQ(first.until, 9.5);
  const PlayerPath* ann = PathOf(first, kAnn);
  const PlayerPath* bob = PathOf(first, kBob);
  ASSERT_TRUE(ann && bob);
  ASSERT_EQ(ann->points.size(), 10u);
  // The tenth pose is taken at 4.5 s, the very moment the round ends, and still counts.
  EXPECT_DOUBLE_EQ(ann->points.back().x, 9);
  // One letter per pose, h, z or d, so a failure shows where the side changed too early or too
  // late.
  std::string sides;
  for (const PosePoint& p : bob->points) sides += SideName(p.side)[0];
  EXPECT_EQ(sides, "hhhzzzzddd");

  // Each event once (from the victim's own phone), where the victim stood just then.
  ASSERT_EQ(first.marks.size(), 2u);
  EXPECT_EQ(first.marks[0].kind, Mark::Kind::Infection);
  EXPECT_EQ(first.marks[0].by, "Infection");
  EXPECT_EQ(first.marks[1].kind, Mark::Kind::Kill);
  EXPECT_EQ(first.marks[1].by, kAnn);
  // Bob's z is 0.5 times the pose's index, so a mark's z shows which pose placed it: index 3 gives
  // 1.5 and index 7 gives 3.5. Taking the pose before would give 1 and 3.
  for (const Mark& m : first.marks) {
    EXPECT_EQ(m.victim, kBob);
    ASSERT_TRUE(m.placed);
    EXPECT_DOUBLE_EQ(m.x, 10);
  }
  EXPECT_DOUBLE_EQ(first.marks[0].z, 1.5);  // the pose at 3 s
  EXPECT_DOUBLE_EQ(first.marks[1].z, 3.5);  // the pose at 4 s

  // The first entry is dated 2 s, before any pose. Bob's death at 4 s removes a zombie without
  // adding a human.
  std::vector<std::tuple<double, int, int>> counts;
  for (const SideCount& c : first.timeline) counts.emplace_back(c.t, c.humans, c.zombies);
  EXPECT_EQ(counts, (std::vector<std::tuple<double, int, int>>{{2, 2, 0}, {3, 1, 1}, {4, 1, 0}}))
      << "from the round's own start, everyone human";

  // Bob is dead at the end but still listed with the zombies, the side he died on.
  ASSERT_EQ(first.humans.size(), 1u);
  ASSERT_EQ(first.zombies.size(), 1u);
  EXPECT_EQ(first.humans[0].nick, kAnn);
  EXPECT_EQ(first.humans[0].kills, 1);
  EXPECT_EQ(first.zombies[0].nick, kBob);
  EXPECT_EQ(first.zombies[0].deaths, 1);

  const Round& second = log.rounds[1];
  EXPECT_EQ(second.number, 2);
  // No RoundIsOver was logged for it, so the round is not over and its end is where the log leaves
  // the map.
  EXPECT_FALSE(second.over);
  EXPECT_DOUBLE_EQ(second.end, 11);
  ASSERT_EQ(second.marks.size(), 1u);
  EXPECT_EQ(second.marks[0].kind, Mark::Kind::Infection);
  EXPECT_FALSE(second.marks[0].placed) << "a position from the round before";
  // The infection at 9.6 s does not decide the side here: his PlayerType of 1 and his six later
  // poses say human.
  EXPECT_EQ(second.humans.size(), 2u) << "Bob is human again";
  ASSERT_TRUE(PathOf(second, kBob));
  EXPECT_EQ(PathOf(second, kBob)->points.size(), 6u);
}

TEST(ReportTest, WritesValidPicturesAndAPageForEveryRound) {
  testing_support::TempDir dir{"report"};
  std::ofstream(dir / "match.jsonl") << Text(SmallLog());
  ReportResult r = WriteMatchReport({dir / "match.jsonl", dir / "report", {}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.warnings.empty());
  const std::string page = ReadFile(r.index);
  // rfind with position 0 can match at the very start alone, so this reads as "starts with".
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(page.find("</html>"), std::string::npos);
  EXPECT_NE(page.find("Bob &amp; &lt;Co&gt;"), std::string::npos);
  // The page gives log seconds, not seconds since the round began.
  EXPECT_NE(page.find("From 2.0 s to 4.5 s: the humans win."), std::string::npos);
  EXPECT_EQ(page.find("<Co>"), std::string::npos) << "a nickname reached the page unescaped";
  // The page shows each picture as a PNG and links to the same picture as SVG, so both files are
  // checked under one stem.
  for (std::size_t i = 0; i < r.match.rounds.size(); ++i) {
    for (const char* picture : {"-map", "-timeline"}) {
      const std::string stem = RoundFileStem(i, r.match.rounds[i]) + picture;
      SCOPED_TRACE(stem);
      EXPECT_NE(page.find("src=\"" + stem + ".png\""), std::string::npos);
      EXPECT_NE(page.find("href=\"" + stem + ".svg\""), std::string::npos);
      const std::string png = ReadFile(dir / "report" / (stem + ".png"));
      // Keeps the substr calls below in range. A PNG has 8 bytes of signature, 4 of chunk length,
      // 4 of chunk name, then width and height in 8 more, which makes 24.
      ASSERT_GT(png.size(), 24u);
      EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
      EXPECT_EQ(png.substr(12, 4), "IHDR");
      const std::string svg = ReadFile(dir / "report" / (stem + ".svg"));
      EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
      EXPECT_NE(svg.find("<svg"), std::string::npos);
      EXPECT_NE(svg.find("</svg>"), std::string::npos);
    }
  }
}

TEST(ReportTest, TheMapOutlineHasTheCollidersOfTheSceneFromAbove) {
  std::string error;
  // No assets folder is given here and Warehouse is still found. The test of placement below
  // passes a folder of its own.
  MapOutline map = LoadMapOutline({}, "Warehouse", error);
  ASSERT_TRUE(map.found) << error;
  // Gives a pointer into map.shapes, or null for an unknown name, so callers assert on it first.
  auto find = [&](const std::string& name) -> const Footprint* {
    for (const Footprint& f : map.shapes)
      if (f.name == name) return &f;
    return nullptr;
  };
  // Lowest and highest coordinate of the outline along x, or along z when alongX is false.
  auto extent = [](const Footprint& f, bool alongX) {
    double lo = 1e9, hi = -1e9;
    for (const auto& [x, z] : f.outline) {
      lo = std::min(lo, alongX ? x : z);
      hi = std::max(hi, alongX ? x : z);
    }
    return std::make_pair(lo, hi);
  };
  const Footprint* tower = find("Tower");  // a 3 x 10 x 3 box standing at (4.5, 5, 4.5)
  ASSERT_TRUE(tower);
  EXPECT_EQ(tower->kind, Footprint::Kind::Solid);
  // The box is centred at height 5 and 10 high, so its top is 5 + 5 = 10. Along the ground it
  // reaches 1.5 to both sides of 4.5, from 3 to 6.
  EXPECT_NEAR(tower->top, 10, 1e-4);
  EXPECT_NEAR(extent(*tower, true).first, 3, 1e-4);
  EXPECT_NEAR(extent(*tower, false).second, 6, 1e-4);
  // A 3.3-long ramp turned 30 degrees about z covers less ground along x.
  const Footprint* ramp = find("PoolRamp");
  ASSERT_TRUE(ramp);
  auto [lo, hi] = extent(*ramp, true);
  // The outline of a tilted slab seen from above is length times cosine plus thickness times sine:
  // 3.3017 * 0.866 + 0.2 * 0.5, about 2.96. Forgetting the thickness would miss by 0.1, ten times
  // the tolerance.
  EXPECT_NEAR(hi - lo, 3.3017 * std::cos(0.5236) + 0.2 * std::sin(0.5236), 1e-2);
  ASSERT_TRUE(find("Water"));
  EXPECT_EQ(find("Water")->kind, Footprint::Kind::Water);
  ASSERT_TRUE(find("TowerLadder"));
  EXPECT_EQ(find("TowerLadder")->kind, Footprint::Kind::Ladder);
  // Comparing neighbours is enough to prove the whole list is in rising order. Equal heights are
  // allowed.
  for (std::size_t i = 1; i < map.shapes.size(); ++i)
    EXPECT_LE(map.shapes[i - 1].top, map.shapes[i].top) << "higher shapes are drawn last";

  // An unknown map is no crash: the outline comes back as not found and the error names the map.
  MapOutline none = LoadMapOutline({}, "Atlantis", error);
  EXPECT_FALSE(none.found);
  EXPECT_NE(error.find("Atlantis"), std::string::npos) << error;
}

// Children take their parents' placement, and a template instance its own placement and
// field values over the template's.
TEST(ReportTest, TheMapOutlinePlacesChildrenAndTemplateInstances) {
  testing_support::TempDir dir{"report"};
  fs::create_directories(dir / "assets");
  // The file name is what the scene's "template" field refers to. The size of 1 here is what the
  // instance in Yard overrides.
  std::ofstream(dir / "assets" / "Crate.json") << R"({"kind": "template", "root": {
    "name": "Crate", "components": [{"type": "BoxCollider", "fields": {"size": [1, 1, 1]}}]}})";
  // The Shelf has no collider, so it adds no shape itself; it is there to pass its position, turn
  // and scale on to the Board.
  std::ofstream(dir / "assets" / "Yard.json") << R"({"kind": "scene", "objects": [
    {"name": "Shelf", "position": [10, 0, 0], "rotation": [0, 90, 0], "scale": [2, 2, 2],
     "children": [{"name": "Board", "position": [1, 0, 0],
                   "components": [{"type": "BoxCollider", "fields": {"size": [1, 1, 3]}}]}]},
    {"template": "Crate", "position": [0, 0, -5], "fields": {"BoxCollider": {"size": [4, 2, 4]}}}
  ]})";
  std::string error;
  MapOutline map = LoadMapOutline(dir / "assets", "Yard", error);
  ASSERT_TRUE(map.found) << error;
  ASSERT_EQ(map.shapes.size(), 2u);
  // Lowest and highest x, lowest and highest z, then the top, in the order of the expected lists
  // below.
  auto box = [](const Footprint& f) {
    double x0 = 1e9, x1 = -1e9, z0 = 1e9, z1 = -1e9;
    for (const auto& [x, z] : f.outline) {
      x0 = std::min(x0, x), x1 = std::max(x1, x), z0 = std::min(z0, z), z1 = std::max(z1, z);
    }
    return std::vector<double>{x0, x1, z0, z1, f.top};
  };
  auto near = [](const std::vector<double>& a, const std::vector<double>& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
      if (std::abs(a[i] - b[i]) > 1e-4) return false;
    return true;
  };
  // The board: 1 x 1 x 3 at (1, 0, 0) of a shelf turned 90 degrees about y and doubled,
  // so 6 long along x and 2 deep along z, centred at (10, 0, -2).
  const Footprint& board = map.shapes[0].name == "Board" ? map.shapes[0] : map.shapes[1];
  // Both tops are 1, so sorting by height does not settle which shape comes first; they are told
  // apart by name.
  const Footprint& crate = map.shapes[0].name == "Board" ? map.shapes[1] : map.shapes[0];
  // The offset of 1 doubles to 2 and the turn points it along -z, giving the centre (10, 0, -2).
  // The length 3 doubles to 6 and lies along x, 7 to 13; the height 2 puts the top at 1.
  EXPECT_TRUE(near(box(board), {7, 13, -3, -1, 1})) << ::testing::PrintToString(box(board));
  EXPECT_EQ(crate.name, "Crate");
  // The instance's size 4 x 2 x 4 replaces the template's cube: 2 to each side of (0, -5), with
  // the top at 1. The template's own size would give a top of 0.5.
  EXPECT_TRUE(near(box(crate), {-2, 2, -7, -3, 1})) << ::testing::PrintToString(box(crate));
}

struct BadInputCase {
  const char* what;
  // Changes a fresh copy of the small log in place. The line numbers in the warnings count from 1
  // in the changed log.
  std::function<void(std::vector<std::string>&)> spoil;
  std::vector<std::string> warnings;  // parts of the warnings, in order
};

class ReportBadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(ReportBadInputTest, IsStillReportedWithOneWarningNamingWhatWasWrong) {
  const BadInputCase& c = GetParam();
  std::vector<std::string> lines = SmallLog();
  c.spoil(lines);
  std::string text;
  // Newlines go between the lines but not after the last, unlike Text(), so that a halved last
  // line looks like a log whose writing was interrupted.
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += lines[i] + (i + 1 < lines.size() ? "\n" : "");
  testing_support::TempDir dir{"report"};
  std::ofstream(dir / "match.jsonl") << text;
  ReportResult r = WriteMatchReport({dir / "match.jsonl", dir / "out", {}});
  ASSERT_TRUE(r.ok) << r.error;
  // Each case leaves the two Warehouse rounds intact; even the halved last line belongs to the
  // next map.
  EXPECT_EQ(r.match.rounds.size(), 2u);
  // One warning for all skipped lines, however many there are, and the loop below needs the two
  // lists to be of equal length.
  ASSERT_EQ(r.warnings.size(), c.warnings.size());
  for (std::size_t i = 0; i < c.warnings.size(); ++i)
    EXPECT_NE(r.warnings[i].find(c.warnings[i]), std::string::npos) << r.warnings[i];
  EXPECT_TRUE(fs::exists(dir / "out" / "index.html"));
  EXPECT_TRUE(fs::exists(dir / "out" / (RoundFileStem(1, r.match.rounds[1]) + "-map.png")));
}

const std::string kLast = "the log is cut off here";

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportBadInputTest,
    ::testing::Values(
        BadInputCase{"truncated last line",
                     [](auto& l) { l.back() = l.back().substr(0, l.back().size() / 2); },
                     {"1 line of the log was skipped: line 52 (not JSON: " + kLast + ")"}},
        BadInputCase{
            "unknown type",
            [](auto& l) { l.insert(l.begin() + 3, R"({"t":2,"app":"Player1","type":"bogus"})"); },
            {"line 4 (unknown type \"bogus\")"}},
        BadInputCase{
            "several bad lines in one warning",
            [](auto& l) {
              l.insert(l.begin() + 1, "garbage");
              l.insert(
                  l.begin() + 5,
                  R"({"t":2.3,"app":"Player1","nick":"Ann","type":"pose","pos":[1,2],"yaw":0,"side":"human"})");
              l.insert(l.begin() + 6, R"({"app":"Player1","type":"log"})");
            },
            {"3 lines of the log were skipped: line 2 (not a JSON object), line 6 (a pose "
             "line without \"pos\" as 3 numbers), line 7 (no \"t\", \"app\" or \"type\")"}},
        BadInputCase{"a cut-off line of a type the report only checks",
                     [](auto& l) {
                       // The same kind of damage as a truncated last line, but in the middle of
                       // the log, where it gets the general reason and not the one about the log
                       // being cut off.
                       l.insert(
                           l.begin() + 5,
                           R"({"t":2.2,"app":"Player1","nick":"Ann","type":"sound","clip":"Step)");
                     },
                     {"1 line of the log was skipped: line 6 (not a JSON object)"}},
        BadInputCase{
            "a hit without its damage",
            [](auto& l) {
              // The line is valid JSON with a known type, but has no damage. It is skipped with a
              // warning rather than counted as a hit of zero.
              l.insert(
                  l.begin() + 5,
                  R"({"t":2.2,"app":"Player1","nick":"Ann","type":"hit","shooter":"Ann","weapon":"Ak47","victim":"Bob","hitbox":"Head"})");
            },
            {"line 6 (a hit line without"}},
        BadInputCase{"missing map",
                     [](auto& l) {
                       // The first two lines are the two phones' scene lines. Both must change, so
                       // that no line of the log names Warehouse any more; 9 is the length of that
                       // name.
                       for (int i : {0, 1}) {
                         const std::size_t at = l[i].find("Warehouse");
                         l[i].replace(at, 9, "Atlantis");
                       }
                     },
                     {"the map \"Atlantis\" is drawn without colliders"}}),
    sim::CaseName<BadInputCase>);

struct ProgramCase {
  const char* what;
  std::string args;  // "{dir}" stands for the test's folder
  int exit;
  const char* out;  // a part of stdout, or of stderr
  const char* err;
};

class ReportProgramTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ReportProgramTest, ExitsAndTellsAsExpected) {
  const ProgramCase& c = GetParam();
  testing_support::TempDir dir{"report"};
  std::ofstream(dir / "match.jsonl") << Text(SmallLog());
  // An ordinary file where a folder is needed: making afile/report fails whatever the user's
  // rights, even when the tests run as root.
  std::ofstream(dir / "afile") << "x";
  std::string args = c.args;
  // Repeats until no placeholder is left, as several cases use it twice, for the log and for the
  // output folder.
  for (std::size_t at; (at = args.find("{dir}")) != std::string::npos;)
    args.replace(at, 5, (dir / "").string());
  // The binary and the two output paths are quoted against spaces, while args stays unquoted so
  // that the shell splits it into separate arguments.
  const std::string command = std::string("'") + HF_REPORT_BINARY + "' " + args + " > '" +
                              (dir / "stdout").string() + "' 2> '" + (dir / "stderr").string() +
                              "'";
  const int status = std::system(command.c_str());
  // The exit code has a meaning only if the program ended by itself; one killed by a signal fails
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), c.exit);
  EXPECT_NE(ReadFile(dir / "stdout").find(c.out), std::string::npos) << ReadFile(dir / "stdout");
  EXPECT_NE(ReadFile(dir / "stderr").find(c.err), std::string::npos) << ReadFile(dir / "stderr");
}

// Exit code 0 is for help and a written report, 2 for a command line without --out, and 1 for a
// log that cannot be read or a folder that cannot be made.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportProgramTest,
    ::testing::Values(ProgramCase{"help", "--help", 0, "--out", ""},
                      ProgramCase{"written", "{dir}match.jsonl --out {dir}report", 0,
                                  "2 rounds written to", ""},
                      ProgramCase{"with json", "{dir}match.jsonl --out {dir}report --json", 0,
                                  "JSON written to", ""},
                      ProgramCase{"no out", "{dir}match.jsonl", 2, "", "--out"},
                      ProgramCase{"no log", "{dir}none.jsonl --out {dir}report", 1, "",
                                  "cannot read the event log"},
                      ProgramCase{"a folder for a log", "{dir} --out {dir}report", 1, "",
                                  "cannot read the event log"},
                      ProgramCase{"unwritable folder", "{dir}match.jsonl --out {dir}afile/report",
                                  1, "", "cannot make the folder"}),
    sim::CaseName<ProgramCase>);

// Players who end a round in a heap: every name gets a place of its own near its dot.
TEST(ReportTest, EndPointLabelsDoNotOverlap) {
  // Three of the ends are the very same point, and the test adds no label to this list itself, so
  // keeping the labels apart is left to PlaceLabel.
  std::vector<Box> placed;
  std::vector<Box> labels;
  const std::vector<std::pair<double, double>> ends = {{400, 300}, {400, 300}, {401, 302},
                                                       {398, 299}, {404, 296}, {400, 300},
                                                       {395, 305}, {410, 300}};
  // All the dots go in before the first label, so that a label also keeps clear of the dots of
  // players who come later in the list.
  for (const auto& [x, y] : ends) placed.push_back({x - 4, y - 4, x + 4, y + 4});  // the dots
  for (const auto& [x, y] : ends) labels.push_back(PlaceLabel(x, y, 60, 13, placed));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Looks at earlier labels alone, which covers each pair once and never compares a label with
    // itself.
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_FALSE(labels[i].Overlaps(labels[j])) << "labels " << j << " and " << i;
    for (const auto& [x, y] : ends) EXPECT_FALSE(labels[i].Overlaps({x - 4, y - 4, x + 4, y + 4}));
    EXPECT_LT(std::abs(labels[i].y0 - ends[i].second), 120) << "kept near its dot";
  }
}

}  // namespace
}  // namespace hf::report
