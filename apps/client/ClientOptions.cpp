/*
 * Translates the command line into ClientOptions and rejects combinations that cannot work
 * together. CLI11 checks single values and ranges and writes most of them straight into the
 * result; the remaining strings are collected in locals and translated after the parse. The
 * cross-option checks come last, and the first one that fails decides the message.
 */
#include "client/ClientOptions.h"

#include <algorithm>
#include <ostream>

#include <CLI/CLI.hpp>

#include "sim/CommandLine.h"

namespace hf::client {

std::string KeyList() {
  return "Keys:\n"
         "  W A S D          move (joystick)\n"
         "  mouse            look, while the mouse is captured in a match\n"
         "  left button      fire            right button   aim\n"
         "  R                reload          Space          jump\n"
         "  C, Left Ctrl     sit (crouch)    Left Shift     run\n"
         "  Tab              scoreboard      B              radio menu\n"
         "  1 ... 9, 0       weapon slots, or the entries of an open menu (loadout, radio)\n"
         "  X                grenade key\n"
         "  Escape           close an open menu (the loadout in hand stays), or release\n"
         "                   the mouse (click the window to capture it again)\n"
         "  F11              full screen on/off       F3   frame time on/off\n"
         "In the lobby and menus the mouse clicks buttons, drags sliders, opens dropdowns\n"
         "and types into input fields (Enter ends the edit).\n";
}

// An empty result means the program should go on. After a usage error the output may already be
// partly filled, so it must not be used then.
std::optional<int> ParseClientOptions(const std::vector<std::string>& args, ClientOptions& out,
                                      std::ostream& so, std::ostream& se) {
  CLI::App cli{
      "hordefall: the desktop client. Plays on a hordefall-server (--server) or on a "
      "server embedded in this process.",
      "hordefall"};
  cli.footer(KeyList());
  std::string server;
  bool noVsync = false;
  cli.add_option("--width", out.width, "window width in pixels")->check(CLI::Range(320, 16384));
  cli.add_option("--height", out.height, "window height in pixels")->check(CLI::Range(240, 16384));
  cli.add_flag("--fullscreen", out.fullscreen, "start in full screen");
  cli.add_flag("--no-vsync", noVsync, "do not wait for the display's refresh");
  cli.add_option("--server", server, "HOST:PORT of a hordefall-server (UDP); default: embedded");
  cli.add_option("--backend", out.backendUrl, "backend URL (http://HOST:PORT); default: embedded");
  cli.add_option("--profile", out.profileDir, "device settings folder; default ~/.hordefall");
  cli.add_option("--mouse-scale", out.mouseScale, "look per mouse pixel before the sensitivity")
      ->check(CLI::Range(0.001f, 100.0f));
  cli.add_option("--bots", out.bots,
                 "run this many bots in this process; they join the room you are in")
      ->check(CLI::Range(0, 63));
  // Set before the option is registered, because capture_default_str copies the current value into
  // the help text.
  out.threads = sim::DefaultThreads();
  cli.add_option("--threads", out.threads,
                 "threads stepping the phones of a frame, the bots' among them")
      ->capture_default_str()
      ->check(CLI::Range(1, 256));
  std::string botProfile = "normal";
  cli.add_option("--bot-profile", botProfile,
                 "how well the bots play: " + bots::BotProfileNames() + ", or mixed (in turn)")
      ->capture_default_str();
  cli.add_flag("--create-room", out.createRoom, "create a room as soon as the lobby is ready");
  cli.add_option("--mode", out.mode, "game mode of --create-room; default: the first");
  cli.add_option("--map", out.map, "map of --create-room; default: the mode's first");
  cli.add_option("--join", out.joinRoom, "join the room of this name once the lobby lists it");
  cli.add_option("--hold", out.hold,
                 "hold these game buttons (e.g. Score) from a second into a match on");
  cli.add_option("--exit-after", out.exitAfter,
                 "stop after this many seconds (with --screenshot: the picture is taken then)")
      ->check(CLI::Range(0.0, 86400.0));
  cli.add_option("--capture-when", out.captureWhen,
                 "take the capture and stop as soon as the HUD shows this text (exit 3 if it does "
                 "not by --exit-after)");
  cli.add_option("--bench-frames", out.benchFrames,
                 "measure this many frames of the match, print the frame time (median, 99th "
                 "percentile) and the share of game, bots, scene, HUD and present, then exit")
      ->check(CLI::Range(1, 1000000));
  cli.add_option("--screenshot", out.screenshot, "write the last frame as a PPM picture");
  cli.add_option("--hud-list", out.hudList,
                 "write where each HUD text was drawn in the last frame");
  cli.add_flag("--hud-list-live", out.hudListLive,
               "also rewrite the --hud-list twice a second while running, for a program that "
               "drives the window");
  // The help case must be caught first: CallForHelp derives from ParseError, so the general
  // handler would otherwise report it as an error with exit code 2.
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 reads from the back
    cli.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    so << cli.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    se << "hordefall: " << e.what() << "\n(see hordefall --help)\n";
    return 2;
  }
  // Always overwrites the field, so a value the caller had set beforehand is lost.
  out.vsync = !noVsync;
  out.botProfiles.clear();
  // "mixed" takes all three in this order, while a single name matches just one. The names are
  // compared exactly, so "Hard" matches nothing and ends in the error below.
  for (const char* name : {"easy", "normal", "hard"}) {
    if (botProfile == "mixed" || botProfile == name)
      out.botProfiles.push_back(*bots::BotProfile::Named(name));
  }
  if (out.botProfiles.empty()) {
    se << "hordefall: --bot-profile: no profile '" << botProfile << "' (" << bots::BotProfileNames()
       << ", mixed)\n";
    return 2;
  }
  // An empty value counts as no server, which leaves the host empty and so selects the embedded
  // one.
  if (!server.empty()) {
    auto colon = server.rfind(':');
    int port = 0;
    // Splits at the last colon, so "::1:7777" gives the host "::1" and port 7777. The position
    // tests come before the digit scan, which would otherwise start from an invalid position when
    // there is no colon.
    bool ok = colon != std::string::npos && colon > 0 && colon + 1 < server.size() &&
              std::all_of(server.begin() + static_cast<long>(colon) + 1, server.end(),
                          [](char c) { return c >= '0' && c <= '9'; }) &&
              server.size() - colon - 1 <= 5;
    // At most five digits get here, so stoi sees no more than 99999 and cannot overflow; a port
    // such as 70000 is caught by the range test that follows.
    if (ok) port = std::stoi(server.substr(colon + 1));
    if (!ok || port < 1 || port > 65535) {
      se << "hordefall: --server wants HOST:PORT with a port from 1 to 65535, not '" << server
         << "'\n";
      return 2;
    }
    out.serverHost = server.substr(0, colon);
    out.serverPort = static_cast<std::uint16_t>(port);
  }
  // Both would act on the same lobby as soon as it is ready, and the person can be in only one
  // room.
  if (out.createRoom && !out.joinRoom.empty()) {
    se << "hordefall: --create-room and --join exclude each other\n";
    return 2;
  }
  // Refused rather than ignored, so that a forgotten --create-room is noticed.
  if ((!out.mode.empty() || !out.map.empty()) && !out.createRoom) {
    se << "hordefall: --mode and --map choose the room of --create-room\n";
    return 2;
  }
  // The live list has no file of its own. Since --hud-list in turn needs --exit-after, a live list
  // needs all three options.
  if (out.hudListLive && out.hudList.empty()) {
    se << "hordefall: --hud-list-live needs --hud-list FILE\n";
    return 2;
  }
  // These captures are tied to the end of the run, and the default of 0 means running until the
  // window closes. With --capture-when the time serves as the deadline.
  if ((!out.screenshot.empty() || !out.hudList.empty() || !out.captureWhen.empty()) &&
      out.exitAfter <= 0) {
    se << "hordefall: --screenshot, --hud-list and --capture-when need --exit-after SECONDS\n";
    return 2;
  }
  return std::nullopt;
}

}  // namespace hf::client
