// The hordefall-sim program itself: what its exit code, output and event log file are
// for a short run, a run over real UDP, a bad script and --help.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace hf::sim {
namespace {

namespace fs = std::filesystem;

// A folder of its own for one test's files.
class Scratch {
 public:
  // Runs the simulator binary through the shell and judges it from outside, by its exit code, its
  // two output streams and its event log of one JSON object a line. Each test makes a Scratch
  // folder first; RunProgram redirects the streams into it and reads them back into an Outcome,
  // and Events or Read takes the log from the same folder. The folder is deleted when the Scratch
  // goes out of scope, so files must be read before then. The exit codes expected are 0 for a
  // finished run or --help, 2 for a bad script and 3 for a whole-map run stopped by its duration.
  Scratch() {
    static int made = 0;
    // The process id keeps test processes running side by side apart, and the counter keeps apart
    // the folders made within one process.
    path_ = fs::temp_directory_path() /
            ("hf-sim-program-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
    fs::create_directories(path_);
  }
  ~Scratch() {
    // With an error code remove_all reports a failed deletion instead of throwing, and an
    // exception leaving a destructor would end the test program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, so a caller that needs the file to exist
// must check for content.
std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  int exit = -1;
  std::string out, err;
};

// Blocks until the program ends. A second run in the same folder overwrites the `out` and `err`
// files, which is why their text is copied into the Outcome.
Outcome RunProgram(const Scratch& dir, const std::string& args) {
  std::string command = std::string("'") + HF_SIM_BINARY + "' " + args + " > '" +
                        (dir / "out").string() + "' 2> '" + (dir / "err").string() + "'";
  int status = std::system(command.c_str());
  Outcome o;
  // system() gives a wait status, not the exit code: on Linux an exit with 3 arrives as 768. A
  // program ended by a signal has no exit code and yields -1, which no test expects.
  o.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  o.out = Read(dir / "out");
  o.err = Read(dir / "err");
  return o;
}

// A line that is not whole JSON makes parse throw and so fails the test; a missing file gives an
// empty list.
std::vector<nlohmann::json> Events(const fs::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

// Counts how often the summary says `in room "` and wants exactly one for each phone. Starting
// again at `at + 1` moves the search past the match just found.
bool AllInOneRoom(const std::string& out, int phones) {
  std::size_t count = 0;
  for (std::size_t at = out.find("in room \""); at != std::string::npos;
       at = out.find("in room \"", at + 1))
    ++count;
  return count == static_cast<std::size_t>(phones);
}

TEST(ProgramTest, AShortRunWritesItsLogAndASummary) {
  Scratch dir;
  Outcome o = RunProgram(dir, "--clients 2 --duration 8 --quiet --seed 3 --events '" +
                                  (dir / "log.jsonl").string() + "'");
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("8.0 s simulated"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("simulated s per wall s"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("peak memory"), std::string::npos) << o.out;
  EXPECT_TRUE(AllInOneRoom(o.out, 2)) << o.out;
  std::vector<nlohmann::json> events = Events(dir / "log.jsonl");
  // Must stop the test here, since front() on an empty vector is undefined.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front()["type"], "scene");
  EXPECT_EQ(events.front()["name"], "LoadScreen");
}

TEST(ProgramTest, TwoProcessesWithOneSeedWriteTheSameLog) {
  // Separate processes also differ in where memory lands, which a log must not show.
  Scratch dir;
  for (const char* name : {"a.jsonl", "b.jsonl"}) {
    Outcome o = RunProgram(
        dir, "--clients 3 --duration 12 --quiet --seed 11 --latency 30 --jitter 10 --events '" +
                 (dir / name).string() + "'");
    ASSERT_EQ(o.exit, 0) << o.err;
  }
  std::string a = Read(dir / "a.jsonl");
  // Two missing logs would both read as empty and compare equal, so the size is checked first.
  EXPECT_GT(a.size(), 1000u);
  // Compared inside EXPECT_TRUE, so a mismatch does not print both logs in full.
  EXPECT_TRUE(a == Read(dir / "b.jsonl"));
}

TEST(ProgramTest, PlaysOverRealUdpAgainstItsEmbeddedServer) {
  // Real sockets run on the wall clock: enough seconds to reach the match on a machine
  // that may be running many tests at once.
  Scratch dir;
  Outcome o = RunProgram(dir, "--clients 2 --duration 15 --transport enet --quiet --events '" +
                                  (dir / "log.jsonl").string() + "'");
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_TRUE(AllInOneRoom(o.out, 2)) << o.out;
  int matchScenes = 0, refereeScenes = 0;
  for (const auto& e : Events(dir / "log.jsonl")) {
    // With the loading screen and the lobby left out, the scenes that remain are counted as match
    // scenes.
    if (e["type"] != "scene" || e["name"] == "LoadScreen" || e["name"] == "Lobby") continue;
    // The conditional picks one of the two counters itself, not a copy, so the increment lands on
    // the one chosen.
    ++(e["app"] == "referee" ? refereeScenes : matchScenes);
  }
  EXPECT_EQ(matchScenes, 2);  // once on each phone
  EXPECT_EQ(refereeScenes, 1);
}

TEST(ProgramTest, ABadScriptExitsWithTwoNamingTheLine) {
  Scratch dir;
  // The unknown action stands on the third line of the file but is step 1, as steps count from 0;
  // the error expected below gives both numbers.
  std::ofstream(dir / "run.json")
      << "{\"steps\": [\n"
         "  {\"at\": 1, \"client\": \"Player1\", \"action\": \"pause\"},\n"
         "  {\"at\": 2, \"client\": \"Player1\", \"action\": \"dance\"}\n"
         "]}\n";
  Outcome o = RunProgram(dir, "--clients 2 --quiet --events '" + (dir / "log.jsonl").string() +
                                  "' --script '" + (dir / "run.json").string() + "'");
  EXPECT_EQ(o.exit, 2);
  EXPECT_NE(o.err.find("run.json:3: step 1 (/steps/1/action): unknown action 'dance'"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(fs::exists(dir / "log.jsonl")) << "the run must not have started";
}

TEST(ProgramTest, AWholeMapRunCutShortByTheDurationExitsWithThreeAndShowsTheBoard) {
  Scratch dir;
  Outcome o = RunProgram(dir, "--clients 2 --whole-map --duration 8 --quiet --map Warehouse");
  EXPECT_EQ(o.exit, 3) << o.err;
  // The text runs across the line break, so the humans' side must follow directly under the
  // heading.
  EXPECT_NE(o.out.find("Scoreboard when the run stopped: Warehouse, round 1 of 3\nHumans"),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.err.find("the first map was not over when the run stopped (--duration reached)"),
            std::string::npos)
      << o.err;
}

// What the main job shows of a run: a line for each round as it ends, where each phone
// ended under a heading, and what the board's Kills count.
TEST(ProgramTest, AWholeMapRunTellsEachRoundWhereThePhonesEndedAndWhatKillsCount) {
  Scratch dir;
  Outcome o = RunProgram(dir, "--clients 4 --whole-map --duration 60 --quiet --seed 2 "
                              "--map Warehouse");
  EXPECT_EQ(o.exit, 3) << o.err;
  const std::size_t round = o.out.find("Warehouse, round 1: ");
  ASSERT_NE(round, std::string::npos) << o.out;
  // Cuts out the round's line alone, so the words sought below cannot be matched elsewhere in the
  // output.
  const std::string line = o.out.substr(round, o.out.find('\n', round) - round);
  EXPECT_NE(line.find(" win after "), std::string::npos) << line;
  EXPECT_NE(line.find(" infection"), std::string::npos) << line;
  EXPECT_NE(line.find(" kill"), std::string::npos) << line;
  const std::size_t table = o.out.find(
      "Where each phone ended:\n  phone      nickname     scene        room");
  ASSERT_NE(table, std::string::npos) << o.out;
  // Both are offsets into the same output, so the smaller one was printed first.
  EXPECT_LT(round, table) << "the round was told as it ended";
  EXPECT_NE(o.out.find("  Player1    Player1      Warehouse    in room \""), std::string::npos)
      << o.out;
  const std::size_t board = o.out.find("Scoreboard when the run stopped");
  ASSERT_NE(board, std::string::npos) << o.out;
  // The search starts at the board, so the explanation counts only if it comes after that heading.
  EXPECT_NE(o.out.find("a zombie scores one for each human it infected", board),
            std::string::npos)
      << o.out;
}

TEST(ProgramTest, HelpListsEveryOption) {
  Scratch dir;
  Outcome o = RunProgram(dir, "--help");
  EXPECT_EQ(o.exit, 0);
  // This list is kept by hand: a new option is covered only once it is added here.
  for (const char* option : {"--clients", "--mode", "--map", "--duration", "--seed", "--script",
                             "--events", "--transport", "--server", "--latency", "--jitter",
                             "--loss", "--realtime", "--fresh-devices", "--quiet", "--whole-map",
                             "--help"}) {
    EXPECT_NE(o.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace hf::sim
