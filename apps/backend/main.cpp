// hordefall-backend: the game's backend (device login and title data over HTTP, kept in
// an SQLite file or a PostgreSQL database) on its own, and the command that publishes
// title data. Several processes may serve one PostgreSQL database.
//
//   hordefall-backend --db FILE --port N            serve until SIGINT/SIGTERM
//   hordefall-backend --db postgresql://USER@HOST:PORT/NAME --port N
//   hordefall-backend --db FILE --port N --room-key FILE   logins carry room tickets,
//                                                          signed match results taken
//   hordefall-backend set-title-data KEY VALUE --db FILE
//
// stdout carries only the status lines that scripts and tests wait for; log lines go
// to stderr.
#include <signal.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "services/BackendHost.h"
#include "services/SharedKey.h"

namespace {

// The one thing the signal handler and the serving loop share. No other data is published through
// it, so relaxed loads and stores are enough.
std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnStopSignal(int) {
  g_stop.store(true, std::memory_order_relaxed);
}

// False when either handler cannot be installed; Serve then gives up before it opens anything,
// because the process could not be stopped in order.
bool InstallStopHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  return sigaction(SIGINT, &sa, nullptr) == 0 && sigaction(SIGTERM, &sa, nullptr) == 0;
}

// Writes the line and its newline as one string and flushes at once. Stdout into a pipe is block
// buffered, so without the flush a script waiting for the line would not see it while the process
// runs.
void StatusLine(const std::string& line) {
  std::fputs(("hordefall-backend: " + line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Handed to BackendHost::Start as its log sink. The line is passed as an argument and not as the
// format, so braces inside it are printed as they are.
void LogToSpdlog(hf::services::BackendLogLevel level, const std::string& line) {
  switch (level) {
    case hf::services::BackendLogLevel::Info:
      spdlog::info("backend: {}", line);
      break;
    case hf::services::BackendLogLevel::Warning:
      spdlog::warn("backend: {}", line);
      break;
    case hf::services::BackendLogLevel::Error:
      spdlog::error("backend: {}", line);
      break;
  }
}

// Runs until a stop signal and returns the exit code: 0 after a stop, 1 when the handlers, the key
// file or the backend fail. The handlers go in first, so a signal that arrives during start-up is
// remembered and ends the loop on its first check instead of killing the process halfway.
int Serve(const std::string& db, const std::string& host, std::uint16_t port,
          const hf::services::HttpLimits& limits, const std::string& roomKeyFile,
          std::int64_t ticketLifetimeS) {
  if (!InstallStopHandlers()) {
    spdlog::error("cannot install the signal handlers");
    return 1;
  }
  std::string error;
  hf::services::BackendServerOptions options;
  options.ticketLifetimeSeconds = ticketLifetimeS;
  // Without a key file the room key is left at its default. A file that was named but cannot be
  // read stops the start, rather than serving without the key the operator asked for.
  if (!roomKeyFile.empty()) {
    std::optional<std::string> key = hf::services::ReadSharedKey(roomKeyFile, error);
    if (!key) {
      spdlog::error("--room-key: {}", error);
      return 1;
    }
    options.roomKey = std::move(*key);
  }
  auto backend = hf::services::BackendHost::Start(db, host, port, LogToSpdlog, error, limits,
                                                  hf::engine::Durability::Durable,
                                                  std::move(options));
  if (!backend) {
    spdlog::error("cannot start the backend: {}", error);
    return 1;
  }
  if (!options.roomKey.empty()) {
    spdlog::info("backend: logins carry room tickets valid for {} s", ticketLifetimeS);
  }
  // Printed only after Start has succeeded, with the port the backend reports: with --port 0 this
  // line is where a script learns which port was picked.
  StatusLine("backend listening on " + host + ":" + std::to_string(backend->port()));
  // The handler only sets the flag, so a stop is noticed at the next check, normally within 50 ms.
  while (!g_stop.load(std::memory_order_relaxed)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The backend is destroyed before the line is printed, so whoever reads "stopped" knows that its
  // shutdown has finished.
  backend.reset();
  StatusLine("stopped");
  return 0;
}

// Returns 2 for an entry that breaks the rules and 1 when the store cannot be opened or written.
// The entry is checked first, so a bad one never opens or creates a database.
int SetTitleData(const std::string& db, const std::string& key, const std::string& value) {
  std::string error;
  if (!hf::services::IsValidTitleData(key, value, error)) {
    std::fprintf(stderr, "hordefall-backend: %s\n", error.c_str());
    return 2;
  }
  auto store = hf::services::OpenBackendStore(db, error);
  // The short circuit keeps a null store from being used; either failure reports through the same
  // error string.
  if (!store || !store->SetTitleData(key, value, error)) {
    std::fprintf(stderr, "hordefall-backend: %s\n", error.c_str());
    return 1;
  }
  StatusLine("title data \"" + key + "\" set");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{
      "Hordefall backend: device login, title data, match results and leaderboards over "
      "HTTP, stored in SQLite or PostgreSQL",
      "hordefall-backend"};
  std::string db = "hordefall-backend.db", host = "0.0.0.0", logLevel = "info";
  std::uint16_t port = 8080;
  cli.add_option("--db", db,
                 "SQLite file of accounts and title data (made when missing), or a "
                 "postgresql:// URI of a database shared by several backends")
      ->capture_default_str();
  cli.add_option("--host", host, "Address to listen on")->capture_default_str();
  cli.add_option("--port", port, "TCP port; 0 picks a free one")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  // Starts from the server's own limits, so the option below replaces just one of them and the
  // others keep their defaults.
  hf::services::HttpLimits limits = hf::services::BackendServer::DefaultLimits();
  cli.add_option("--max-connections-per-address", limits.maxConnectionsPerAddress,
                 "HTTP connections kept open from one IP address")
      ->capture_default_str()
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 20));
  std::string roomKeyFile;
  cli.add_option("--room-key", roomKeyFile,
                 "File holding the secret shared with the room servers (their --backend-key): "
                 "logins then carry a room ticket signed with it, and the match results "
                 "they post are checked with it (without it every result is refused)");
  std::int64_t ticketLifetimeS = hf::services::kDefaultTicketLifetimeSeconds;
  // From 1 second to 30 days, which is 2592000 seconds; zero and negative lifetimes are refused
  // while parsing.
  cli.add_option("--ticket-lifetime", ticketLifetimeS, "Seconds a room ticket stays valid")
      ->capture_default_str()
      ->check(CLI::Range(std::int64_t{1}, std::int64_t{30} * 24 * 60 * 60));
  // The transform rewrites the value to the listed spelling, so "WARNING" becomes "warning" and
  // the exact comparisons further down match.
  cli.add_option("--log-level", logLevel, "Least severe log lines shown")
      ->capture_default_str()
      ->transform(CLI::IsMember({"info", "warning", "error"}, CLI::ignore_case));

  CLI::App* set = cli.add_subcommand("set-title-data", "Publish one title data entry, then exit");
  std::string key, value, setDb;
  set->add_option("KEY", key, "Title data key, for example Version")->required();
  set->add_option("VALUE", value, "Its value, for example 1.7")->required();
  // A separate, required option with its own variable: publishing never falls back to the default
  // file, and a --db written before the subcommand does not count for it.
  set->add_option("--db", setDb, "SQLite file or postgresql:// URI of the backend")->required();

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 prints the help or the error itself. Help keeps exit code 0, and its various error
    // codes are folded into 2.
    return cli.exit(e) == 0 ? 0 : 2;
  }

  // Has to be in place before either command runs: spdlog's built-in default logger writes to
  // stdout, which is kept for status lines.
  auto logger = spdlog::stderr_color_mt("hordefall-backend");
  logger->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
  logger->set_level(logLevel == "error"     ? spdlog::level::err
                    : logLevel == "warning" ? spdlog::level::warn
                                            : spdlog::level::info);
  spdlog::set_default_logger(logger);

  if (set->parsed()) return SetTitleData(setDb, key, value);
  return Serve(db, host, port, limits, roomKeyFile, ticketLifetimeS);
}
