// A hand-made event log of three phones whose figures are worked out by hand: one round
// on Warehouse that runs from 10 s to 20 s, a break, then the room moves to Outpost and
// the log stops two seconds later.
//
//   10     RoundKey 1; Ann (Player1), Bob (Player2) and Cid (Player3) all human. Bob's
//          first pose (10.25) still says "zombie", left from the round before.
//   12     the game makes Cid the first zombie.
//   12.5   Ann, Ak47: hits Cid's Head for 72.   13    Ann, Ak47: Cid's Torso for 36.
//   13     Bob, Xml1014 (8 pellets): 3 hit Cid's Legs for 18 each.
//   13.2   Bob throws an HEGrenade (0 pellets); it goes off at 13.5 with Cid in it.
//   13.5   Ann, Ak47: misses.                   13.9  Ann, Ak47: Cid's Torso for 36.
//   14     Ann kills Cid (Cid's phone sends its death); Cid dead until 15, then zombie.
//   15.9   Cid, HunterHands: hits Bob's Torso for 50.   16  Cid infects Bob.
//   20     the round is over: Ann still human, so the humans win. Poses go on to 21.
//   25     every phone loads Outpost; 25.5 RoundKey 1 there; poses at 26 and 27.
//
// Ann walks along x (x = 2 (t - 10), z = 0); Bob stands at (0, 10), Cid at (10, 5).
#pragma once

#include <string>
#include <vector>

#include "sim/EventLog.h"

namespace hf::report::known {

inline const std::string kAnn = "Ann", kBob = "Bob", kCid = "Cid";

inline std::vector<std::string> KnownMatchLog() {
  using sim::Json;
  std::vector<std::string> lines;
  const std::vector<std::pair<std::string, std::string>> phones = {
      {"Player1", kAnn}, {"Player2", kBob}, {"Player3", kCid}};
  auto app = [&](const std::string& nick) {
    for (const auto& [a, n] : phones)
      if (n == nick) return a;
    return std::string("server");
  };
  auto add = [&](double t, const std::string& nick, const char* type, Json fields) {
    lines.push_back(sim::MakeEvent(t, app(nick), nick, type, fields).dump());
  };
  auto prop = [&](double t, const std::string& nick, const char* key, int value) {
    add(t, nick, "prop",
        Json{{"scope", "player"}, {"player", nick}, {"key", key}, {"value", value}});
  };
  auto shot = [&](double t, const std::string& nick, const char* weapon, int pellets) {
    add(t, nick, "shot", Json{{"shooter", nick}, {"weapon", weapon}, {"pellets", pellets}});
  };
  auto hit = [&](double t, const std::string& nick, const char* weapon, const std::string& victim,
                 const char* hitbox, double damage) {
    add(t, nick, "hit",
        Json{{"shooter", nick},
             {"weapon", weapon},
             {"victim", victim},
             {"hitbox", hitbox},
             {"damage", damage},
             {"impact", 10.0}});
  };
  for (const auto& [a, n] : phones) add(5, n, "scene", Json{{"name", "Warehouse"}});
  add(6, kAnn, "prop", Json{{"scope", "room"}, {"key", "GameMode"}, {"value", "Infection"}});
  add(10, kAnn, "prop", Json{{"scope", "room"}, {"key", "RoundKey"}, {"value", 1}});
  for (const auto& [a, n] : phones) prop(10, n, "PlayerType", 1);
  for (int i = 1; i <= 44; ++i) {
    const double t = 10 + 0.25 * i;  // 10.25 .. 21
    add(t, kAnn, "pose",
        Json{{"pos", {2 * (t - 10), 1.08, 0.0}}, {"yaw", 90.0}, {"side", "human"}});
    const char* bob = t == 10.25 ? "zombie" : t < 16 ? "human" : "zombie";
    add(t, kBob, "pose", Json{{"pos", {0.0, 1.08, 10.0}}, {"yaw", 0.0}, {"side", bob}});
    const char* cid = t < 12 ? "human" : t < 14 ? "zombie" : t < 15 ? "dead" : "zombie";
    add(t, kCid, "pose", Json{{"pos", {10.0, 1.08, 5.0}}, {"yaw", 270.0}, {"side", cid}});
    if (t == 12) {
      for (const auto& [a, n] : phones)
        add(12, n, "killfeed", Json{{"killer", "Infection"}, {"killed", kCid}});
      prop(12, kCid, "PlayerType", 2);
    }
    if (t == 12.5) {
      shot(12.5, kAnn, "Ak47", 1);
      hit(12.5, kAnn, "Ak47", kCid, "Head", 72);
    }
    if (t == 13) {
      shot(13, kAnn, "Ak47", 1);
      hit(13, kAnn, "Ak47", kCid, "Torso", 36);
      shot(13, kBob, "Xml1014", 8);
      for (int p = 0; p < 3; ++p) hit(13, kBob, "Xml1014", kCid, "Legs", 18);
      shot(13.2, kBob, "HEGrenade", 0);
    }
    if (t == 13.5) {
      shot(13.5, kAnn, "Ak47", 1);
      add(13.5, kBob, "explosion",
          Json{{"grenade", "HEGrenade"},
               {"thrower", kBob},
               {"pos", {10.0, 1.0, 5.0}},
               {"victims", {kCid}}});
    }
    if (t == 13.75) {
      shot(13.9, kAnn, "Ak47", 1);
      hit(13.9, kAnn, "Ak47", kCid, "Torso", 36);
    }
    if (t == 14) {
      add(14, kCid, "rpc_send",
          Json{{"method", "OnPlayerDeathSendNetwork"},
               {"target", "others"},
               {"view", 3001},
               {"args", {kAnn}}});
      for (const auto& [a, n] : phones)
        add(14, n, "killfeed", Json{{"killer", kAnn}, {"killed", kCid}});
      prop(14, kCid, "Deaths", 1);
      prop(14, kAnn, "Kills", 1);
    }
    if (t == 15.75) {
      shot(15.9, kCid, "HunterHands", 1);
      hit(15.9, kCid, "HunterHands", kBob, "Torso", 50);
    }
    if (t == 16) {
      for (const auto& [a, n] : phones)
        add(16, n, "killfeed", Json{{"killer", kCid}, {"killed", kBob}});
      prop(16, kBob, "PlayerType", 2);
      add(16, kBob, "sound", Json{{"clip", "Infected"}, {"source", "Player"}});
    }
    if (t == 20)
      add(20, kAnn, "rpc_send",
          Json{{"method", "RoundIsOver"}, {"target", "all"}, {"view", 1}, {"args", Json::array()}});
  }
  for (const auto& [a, n] : phones) add(25, n, "scene", Json{{"name", "Outpost"}});
  add(25.5, kAnn, "prop", Json{{"scope", "room"}, {"key", "RoundKey"}, {"value", 1}});
  for (const auto& [a, n] : phones) prop(25.5, n, "PlayerType", 1);
  for (double t : {26.0, 27.0})
    for (const auto& [a, n] : phones)
      add(t, n, "pose", Json{{"pos", {1.0, 1.08, 1.0}}, {"yaw", 0.0}, {"side", "human"}});
  return lines;
}

inline std::string KnownMatchText() {
  std::string out;
  for (const std::string& l : KnownMatchLog()) out += l + "\n";
  return out;
}

}  // namespace hf::report::known
