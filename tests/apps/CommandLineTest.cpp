// The simulator's options: defaults, values, the checks that refuse a run, and the
// rules that tie --server to the UDP transport.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/CommandLine.h"

namespace hf::sim {
namespace {

// A table of command lines is fed through ParseCommandLine, and the outcome of each is compared
// with what its row expects. A row gives the arguments, the exit code and, for a run that goes
// ahead, a function that inspects the filled SimConfig. The parameterised test runs the same steps
// for every row, so a new option rule usually needs only a new row. Two plain tests follow, for
// the wording of the thread count's refusal and for ParseHostPort on its own.
struct CommandLineCase {
  const char* what;
  std::vector<std::string> args;
  // A set value means the program stops with that code: 0 after --help, 2 after a refusal.
  std::optional<int> exit;                      // nullopt: the run goes ahead
  // May be left empty, as the rows that stop do, and the test then looks only at the exit code and
  // the error text.
  std::function<void(const SimConfig&)> check;  // for runs that go ahead
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, ReadsTheOptions) {
  const CommandLineCase& c = GetParam();
  // A fresh config for each row, so a field no argument touches still shows its default.
  SimConfig config;
  std::ostringstream out, err;
  std::optional<int> exit = ParseCommandLine(c.args, config, out, err);
  // Fatal on purpose: with the wrong outcome the config means nothing, and the parser's own error
  // text is printed to explain it.
  ASSERT_EQ(exit, c.exit) << c.what << ": " << err.str();
  // Comparing an empty optional with 2 is simply false, so runs that go ahead skip this. Help
  // skips it too, since its code is 0.
  if (c.exit == 2) {
    EXPECT_FALSE(err.str().empty()) << c.what << ": a refusal must say why";
  }
  // Here !exit asks whether the optional is empty, not whether the code is zero: --help gives an
  // optional holding 0, which counts as set.
  if (!exit && c.check) c.check(config);
}

INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"defaults",
                        {},
                        std::nullopt,
                        [](const SimConfig& c) {
                          EXPECT_EQ(c.clients, 2);
                          EXPECT_EQ(c.durationSeconds, 60);
                          EXPECT_EQ(c.transport, TransportKind::Loopback);
                          EXPECT_TRUE(c.mode.empty());
                          EXPECT_FALSE(c.realtime);
                          EXPECT_FALSE(c.quiet);
                          EXPECT_FALSE(c.freshDevices);
                          // Compared with the function and not a fixed number; the next check pins
                          // only the floor of 1.
                          EXPECT_EQ(c.threads, DefaultThreads());
                          EXPECT_GE(c.threads, 1);
                          EXPECT_EQ(c.bots, -1) << "bots play every phone unless told";
                          EXPECT_EQ(c.refereeLimits.violations, 5);
                          EXPECT_EQ(c.refereeLimits.windowS, 10);
                        }},
        CommandLineCase{"values",
                        {"--clients", "4",          "--mode",    "Survival",   "--map",
                         "Outpost",   "--duration", "30.5",      "--seed",     "9",
                         "--events",  "out.jsonl",  "--latency", "40",         "--jitter",
                         "10",        "--loss",     "0.05",      "--realtime", "--fresh-devices",
                         "--quiet",   "--threads",  "3"},
                        std::nullopt,
                        [](const SimConfig& c) {
                          EXPECT_EQ(c.clients, 4);
                          EXPECT_EQ(c.mode, "Survival");
                          EXPECT_EQ(c.map, "Outpost");
                          EXPECT_EQ(c.durationSeconds, 30.5);
                          EXPECT_EQ(c.seed, 9u);
                          EXPECT_EQ(c.eventsFile, "out.jsonl");
                          EXPECT_EQ(c.latencyMs, 40);
                          EXPECT_EQ(c.jitterMs, 10);
                          // 0.05 has no exact binary form, so this holds only if parsing gives the
                          // very double the literal does and the field keeps that precision.
                          EXPECT_EQ(c.loss, 0.05);
                          EXPECT_TRUE(c.realtime);
                          EXPECT_TRUE(c.freshDevices);
                          EXPECT_TRUE(c.quiet);
                          EXPECT_EQ(c.threads, 3);
                        }},
        CommandLineCase{"an external server means UDP",
                        {"--server", "10.0.0.2:5055"},
                        std::nullopt,
                        [](const SimConfig& c) {
                          // No --transport is given, so --server alone moves the run off the
                          // Loopback default. Naming loopback explicitly beside --server is
                          // refused in a later row.
                          EXPECT_EQ(c.transport, TransportKind::Enet);
                          EXPECT_EQ(c.serverHost, "10.0.0.2");
                          EXPECT_EQ(c.serverPort, 5055);
                        }},
        CommandLineCase{"enet on its own",
                        {"--transport", "enet"},
                        std::nullopt,
                        [](const SimConfig& c) {
                          EXPECT_EQ(c.transport, TransportKind::Enet);
                          // UDP without --server leaves the host empty, which sets it apart from a
                          // run against an external server.
                          EXPECT_TRUE(c.serverHost.empty());
                        }},
        CommandLineCase{"help", {"--help"}, 0, {}},
        CommandLineCase{"server without a port", {"--server", "localhost"}, 2, {}},
        CommandLineCase{"server port zero", {"--server", "localhost:0"}, 2, {}},
        CommandLineCase{"server port not a number", {"--server", "localhost:55x"}, 2, {}},
        CommandLineCase{
            "server over loopback", {"--transport", "loopback", "--server", "h:5055"}, 2, {}},
        CommandLineCase{"link shaping over UDP", {"--transport", "enet", "--latency", "20"}, 2, {}},
        CommandLineCase{"loss above one", {"--loss", "1.5"}, 2, {}},
        CommandLineCase{"no clients", {"--clients", "0"}, 2, {}},
        CommandLineCase{"no time", {"--duration", "0"}, 2, {}},
        CommandLineCase{"unknown transport", {"--transport", "udp"}, 2, {}},
        CommandLineCase{"missing script file", {"--script", "/nonexistent/run.json"}, 2, {}},
        CommandLineCase{"bots",
                        {"--bots", "3", "--bot-profile", "mixed"},
                        std::nullopt,
                        [](const SimConfig& c) {
                          // Three bots are accepted although the default is two clients, so the
                          // default client count is not the limit; 31 is refused below.
                          EXPECT_EQ(c.bots, 3);
                          EXPECT_EQ(c.botProfile, "mixed");
                        }},
        CommandLineCase{"more bots than phones can be", {"--bots", "31"}, 2, {}},
        CommandLineCase{"unknown bot profile", {"--bot-profile", "godlike"}, 2, {}},
        CommandLineCase{"tickets",
                        {"--tickets"},
                        std::nullopt,
                        [](const SimConfig& c) { EXPECT_TRUE(c.tickets); }},
        CommandLineCase{"tickets with an external backend",
                        {"--tickets", "--backend", "http://127.0.0.1:8080"}, 2, {}},
        CommandLineCase{"tickets with an external server", {"--tickets", "--server", "h:5055"}, 2, {}},
        CommandLineCase{"referee limits",
                        {"--referee-violations", "3", "--referee-window", "2.5"},
                        std::nullopt,
                        [](const SimConfig& c) {
                          EXPECT_EQ(c.refereeLimits.violations, 3);
                          EXPECT_EQ(c.refereeLimits.windowS, 2.5);
                        }},
        CommandLineCase{"no violation allowed", {"--referee-violations", "0"}, 2, {}},
        CommandLineCase{"a window of no time", {"--referee-window", "0"}, 2, {}},
        CommandLineCase{"a window that is no number", {"--referee-window", "soon"}, 2, {}},
        CommandLineCase{"unknown option", {"--no-such-option", "3"}, 2, {}}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) {
      // GoogleTest needs each name in a suite to be unique, so two rows must not differ only in
      // punctuation or spaces. "server port zero" becomes "server_port_zero".
      std::string name = info.param.what;
      for (char& ch : name) {
        // The cast matters because std::isalnum is undefined for a negative char other than EOF.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(ThreadsOptionTest, ACountBelowOneIsRefusedWithTheReason) {
  // Zero and a negative number sit beside a word and a fraction: all four must get the same
  // refusal, naming the option and the lowest count allowed.
  for (const char* count : {"0", "-2", "two", "1.5"}) {
    SimConfig config;
    std::ostringstream out, err;
    EXPECT_EQ(ParseCommandLine({"--threads", count}, config, out, err), 2) << count;
    EXPECT_NE(err.str().find("--threads"), std::string::npos) << count << ": " << err.str();
    EXPECT_NE(err.str().find("at least 1"), std::string::npos) << count << ": " << err.str();
  }
}

TEST(HostPortTest, SplitsAtTheLastColon) {
  std::string host, error;
  std::uint16_t port = 0;
  // 65535 is the largest value a 16-bit port holds.
  EXPECT_TRUE(ParseHostPort("127.0.0.1:65535", host, port, error));
  EXPECT_EQ(host, "127.0.0.1");
  EXPECT_EQ(port, 65535);
  EXPECT_FALSE(ParseHostPort(":5055", host, port, error));
  // One past the top would wrap to 0 if narrowed to 16 bits unchecked, so the range has to be
  // tested on the wider number.
  EXPECT_FALSE(ParseHostPort("h:65536", host, port, error));
  // The error string is shared by all the calls, so this must directly follow the call whose
  // message it reads.
  EXPECT_NE(error.find("65536"), std::string::npos);
}

}  // namespace
}  // namespace hf::sim
