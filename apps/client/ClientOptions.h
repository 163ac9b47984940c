// The desktop client's command line: window, server, and the capture options that the
// headless check uses to take one picture and stop.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "bots/BotProfile.h"

namespace hf::client {

struct ClientOptions {
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool vsync = true;
  // Empty: an embedded room server in this process.
  std::string serverHost;
  std::uint16_t serverPort = 0;
  // Empty: an embedded backend.
  std::string backendUrl;
  std::string profileDir;   // empty: a folder under the user's home
  // Headless phones run in this process beside the person's, joining the person's room,
  // each played by a bot of these profiles in turn.
  int bots = 0;
  std::vector<bots::BotProfile> botProfiles;
  int threads = 1;  // threads stepping the phones of a frame (the options default to every core)
  float mouseScale = 0.1f;  // touch-pad units per mouse pixel, before the sensitivity setting
  // Lobby actions done at once, through the lobby's widgets, when the lobby is ready.
  bool createRoom = false;
  std::string mode, map;  // for createRoom; empty: the first mode, the mode's first map
  std::string joinRoom;
  // Game buttons held from a second into a match on ("Score" for a picture of the scoreboard).
  std::vector<std::string> hold;
  // Capture: after `exitAfter` seconds of running, write the picture and the HUD list, then exit.
  double exitAfter = 0;  // 0: run until the window closes
  // With it, the capture is taken at the first frame whose HUD shows this text, and
  // --exit-after is only the deadline (exit code 3 when it passes first).
  std::string captureWhen;
  std::string screenshot;
  // Measure this many frames of the match (from two seconds in, with the bots in), print
  // the frame time and its parts, and exit.
  int benchFrames = 0;
  std::string hudList;
  // The list is also rewritten while running, so that a driver can find the widgets.
  bool hudListLive = false;
};

// The keys, as `--help` lists them.
std::string KeyList();

// Parses `args` (without the program name). Returns an exit code when the program should
// stop at once (help printed: 0; a usage error: 2).
std::optional<int> ParseClientOptions(const std::vector<std::string>& args, ClientOptions& out,
                                      std::ostream& stdoutStream, std::ostream& stderrStream);

}  // namespace hf::client
