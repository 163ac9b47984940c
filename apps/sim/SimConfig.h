// Everything one simulator run is told: the command line's options as plain values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "game/referee/RefereeJudge.h"

namespace hf::sim {

enum class TransportKind { Loopback, Enet };

struct SimConfig {
  int clients = 2;
  std::string mode;             // empty: the first mode of the database
  std::string map;              // empty: a map of the mode, drawn with the seed
  double durationSeconds = 60;  // simulated
  std::uint64_t seed = 1;
  std::filesystem::path scriptFile;  // empty: the default flow
  std::filesystem::path eventsFile;  // empty: no event log file
  TransportKind transport = TransportKind::Loopback;
  std::string serverHost;  // set: an external server (ENet)
  std::uint16_t serverPort = 0;
  std::string backendUrl;  // set: an external backend ("http://HOST:PORT"); else an embedded one
  double latencyMs = 0, jitterMs = 0, loss = 0;
  bool realtime = false;
  bool freshDevices = false;
  bool quiet = false;
  // Run until the room's first map is over (every round and the change of map), with
  // durationSeconds as the upper bound.
  bool wholeMap = false;
  // Threads stepping the phones of a frame; the command line's default is every core.
  int threads = 1;
  // Phones played by bots from the match on: the first `bots` ones, plus those a script
  // names. -1: every phone without a script, none but the named ones with one.
  int bots = -1;
  std::string botProfile = "normal";  // easy, normal, hard, or mixed (in turn)
  // The embedded server runs a referee in every room (an external server decides itself).
  bool referee = true;
  // The embedded backend signs room tickets and the embedded server admits only phones
  // that present one, with a key made for the run in its scratch folder.
  bool tickets = false;
  // With an external backend: the key it signs room tickets with (its --room-key file),
  // so that the embedded server admits the phones it logged in and its referees post
  // each map's results there.
  std::filesystem::path backendKeyFile;
  // Violations a player may commit within the window before its referee removes it.
  RefereeLimits refereeLimits;
  // Set: the embedded server's referees write each match's event log in this folder.
  std::filesystem::path matchLogsDir;
  // Not on the command line: tests point these elsewhere.
  std::filesystem::path assetsDir;  // empty: the build's assets
  double frameRate = 50;
};

}  // namespace hf::sim
