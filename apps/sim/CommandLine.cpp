/*
 * Turns the argument list into a filled SimConfig, or into an exit code with a message. Most
 * options are bound straight to config fields, and CLI11 checks each on its own during the parse.
 * Values that need translating (transport, server address, referee) land in local strings first
 * and are converted once the parse has succeeded. Rules that span several options come last, by
 * hand, because they need the final values.
 */
#include "sim/CommandLine.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <ostream>
#include <thread>

namespace hf::sim {

// hardware_concurrency() may return 0 when the count is unknown; 1 then keeps the default within
// what --threads itself accepts.
int DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

// host and port are written only on success, so after false they hold what the caller had; error
// is written only on failure. The host part just has to be non-empty.
bool ParseHostPort(const std::string& text, std::string& host, std::uint16_t& port,
                   std::string& error) {
  // The last colon splits, so a host may contain colons itself: "::1:7000" gives host "::1" and
  // port 7000.
  auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    error = "'" + text + "' is not HOST:PORT";
    return false;
  }
  unsigned value = 0;
  const char* first = text.data() + colon + 1;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value);
  // from_chars stops at the first character that is no digit, so end != last turns down "80x". A
  // number too large for unsigned sets ec, while 70000 parses and falls to the range test.
  if (ec != std::errc() || end != last || value == 0 || value > 65535) {
    error = "'" + text.substr(colon + 1) + "' is not a port (1..65535)";
    return false;
  }
  host = text.substr(0, colon);
  port = static_cast<std::uint16_t>(value);
  return true;
}

// config is input as well as output: a field whose option is not typed mostly keeps the value it
// came with. The transport and the thread count are set here regardless. When an exit code comes
// back, config may be partly filled.
std::optional<int> ParseCommandLine(const std::vector<std::string>& args, SimConfig& config,
                                    std::ostream& out, std::ostream& err) {
  CLI::App cli{"Hordefall headless game simulator: an embedded room server, an embedded backend "
               "(its SQLite file in the run's scratch folder) and N phone Apps",
               "hordefall-sim"};
  std::string transport = "loopback";
  std::string server;

  cli.add_option("--clients", config.clients, "Number of simulated phones")
      ->capture_default_str()
      ->check(CLI::Range(1, 30));
  cli.add_option("--mode", config.mode, "Game mode of the room (default: the first mode)");
  cli.add_option("--map", config.map,
                 "Map of the room (default: one of the mode's, drawn with the seed)");
  // The option is kept so that count() can later tell a typed --duration from the default; the
  // value alone cannot, since someone may type the default.
  auto* durationOpt =
      cli.add_option("--duration", config.durationSeconds,
                     "Simulated seconds to run (with --whole-map: the upper bound, default "
                     "3600)")
          ->capture_default_str()
          ->check(CLI::PositiveNumber);
  cli.add_option("--seed", config.seed, "Seed of the run: the same seed gives the same event log")
      ->capture_default_str();
  cli.add_option("--script", config.scriptFile,
                 "Script of timed actions (JSON) instead of the default flow")
      ->check(CLI::ExistingFile);
  cli.add_option("--events", config.eventsFile, "Write the event log (JSON Lines) to this file");
  auto* transportOpt = cli.add_option("--transport", transport,
                                      "loopback (virtual clock) or enet (UDP on 127.0.0.1)")
                           ->capture_default_str()
                           ->check(CLI::IsMember({"loopback", "enet"}));
  cli.add_option("--server", server, "An external hordefall-server at HOST:PORT (implies enet)");
  cli.add_option("--backend", config.backendUrl,
                 "An external hordefall-backend at http://HOST:PORT instead of the embedded one")
      ->check([](const std::string& url) {
        return url.rfind("http://", 0) == 0 && url.size() > 7 ? std::string()
                                                               : "'" + url + "' is not http://HOST:PORT";
      });
  cli.add_option("--latency", config.latencyMs, "Loopback: one-way latency in milliseconds")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--jitter", config.jitterMs,
                 "Loopback: extra delay per packet, up to this many milliseconds")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  cli.add_option("--loss", config.loss, "Loopback: share of packets lost, 0 to 1")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 1.0));
  cli.add_flag("--realtime", config.realtime, "Pace the run to the wall clock");
  cli.add_flag("--fresh-devices", config.freshDevices,
               "Start every phone without a stored nickname (the lobby draws one)");
  cli.add_flag("--quiet", config.quiet, "No live view");
  cli.add_flag("--whole-map", config.wholeMap,
               "Play the room's first map to its end (every round and the change of map), then "
               "stop and print the final scoreboard; exit code 3 when --duration ends the run "
               "first");
  // Set before the option is added, because capture_default_str() takes the value the field holds
  // at that moment for the help text.
  config.threads = DefaultThreads();
  cli.add_option("--threads", config.threads,
                 "Threads stepping the phones of a frame (1: one after another); the event log "
                 "is the same for every count")
      ->capture_default_str()
      ->check([](const std::string& text) {
        int value = 0;
        // The whole text must be the number: "4x" leaves end short of the end, and "0" parses but
        // fails value >= 1.
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return ec == std::errc() && end == text.data() + text.size() && value >= 1
                   ? std::string()
                   : "'" + text + "' is not a thread count (a whole number, at least 1)";
      });
  cli.add_option("--bots", config.bots,
                 "The first N phones are played by bots from the match on (default: all of "
                 "them without a script, none with one; 0: the phones stand idle)")
      ->check(CLI::Range(0, 30));
  cli.add_option("--bot-profile", config.botProfile,
                 "How well the bots play: easy, normal, hard, or mixed (in turn)")
      ->capture_default_str()
      ->check(CLI::IsMember({"easy", "normal", "hard", "mixed"}));
  std::string referee = config.referee ? "on" : "off";
  cli.add_option("--referee", referee,
                 "on: the embedded server runs a referee in every room, the room's master; "
                 "off: the phones hand the master role among themselves")
      ->capture_default_str()
      ->check(CLI::IsMember({"on", "off"}));
  cli.add_option("--referee-violations", config.refereeLimits.violations,
                 "Violations a player may commit within the window before the referee removes it")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  cli.add_option("--referee-window", config.refereeLimits.windowS, "Seconds over which a player's violations count")
      ->capture_default_str()
      ->check(CLI::Range(0.1, 86400.0));
  cli.add_option("--match-logs", config.matchLogsDir,
                 "Folder (existing) where the embedded server's referees write each match's event log, "
                 "as hordefall-server does")
      ->check(CLI::ExistingDirectory);

  cli.add_flag("--tickets", config.tickets,
               "The embedded backend signs room tickets with a key made for the run, the "
               "embedded server admits only phones whose login brought one, and its referees "
               "post each map's results to that backend");
  cli.add_option("--backend-key", config.backendKeyFile,
                 "With --backend: the file of the key that backend signs room tickets with (its "
                 "--room-key): the embedded server admits only phones it logged in and its "
                 "referees post each map's results there")
      ->check(CLI::ExistingFile);

  // CLI11 wants argv; the program name comes first.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back("hordefall-sim");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once storage is complete: growing the vector could move the strings,
  // and a short string may keep its characters inside itself, so earlier pointers would dangle.
  for (std::string& s : storage) argv.push_back(s.data());
  try {
    cli.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    // Usage errors exit with 2 like other command-line tools; --help still exits 0.
    return cli.exit(e, out, err) == 0 ? 0 : 2;
  }

  config.transport = transport == "enet" ? TransportKind::Enet : TransportKind::Loopback;
  config.referee = referee == "on";
  // A whole map takes several minutes of play; the default minute would always cut it.
  if (config.wholeMap && durationOpt->count() == 0) config.durationSeconds = kWholeMapDuration;
  if (!server.empty()) {
    std::string error;
    if (!ParseHostPort(server, config.serverHost, config.serverPort, error)) {
      err << "--server: " << error << "\n";
      return 2;
    }
    // --server alone leaves the transport at its loopback default with a count of 0 and passes;
    // only a typed --transport loopback contradicts it.
    if (transportOpt->count() > 0 && config.transport == TransportKind::Loopback) {
      err << "--server needs --transport enet: an external server is reached over UDP\n";
      return 2;
    }
    // Set before the loopback-only test below, so --server with --latency 50 is refused even
    // though --transport was not typed.
    config.transport = TransportKind::Enet;
  }
  if (config.tickets && (!server.empty() || !config.backendUrl.empty())) {
    err << "--tickets signs and checks with the embedded backend and server; an external "
           "one keeps its own key (--room-key, --backend-key)\n";
    return 2;
  }
  // Together with the test above this rules out --tickets and --backend-key at once: with
  // --backend the first test refuses the pair, without it this one does.
  if (!config.backendKeyFile.empty() && (config.backendUrl.empty() || !server.empty())) {
    err << "--backend-key is for the embedded server and an external backend (--backend); "
           "without one, --tickets makes a key for the run\n";
    return 2;
  }
  // Looks at the values and not at whether the options were typed, so an explicit --latency 0 is
  // no conflict with enet.
  if (config.transport == TransportKind::Enet &&
      (config.latencyMs > 0 || config.jitterMs > 0 || config.loss > 0)) {
    err << "--latency, --jitter and --loss shape the loopback transport only\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace hf::sim
