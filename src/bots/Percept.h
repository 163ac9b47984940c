// What a bot knows at one moment: what a player holding the phone would see and read on
// its screen. Plain values, copied out of the App, so a brain that decides from them
// cannot reach back into the game.
#pragma once

#include <string>
#include <vector>

#include "engine/math/Types.h"

namespace hf::bots {

enum class Side { None, Human, Zombie };

// A foe, as seen from this bot's eyes (only those in view with a clear line): a player of
// the other side, or another human where the mode lets humans hurt humans.
struct SeenPlayer {
  std::string name;
  Side side = Side::None;
  engine::Vector3 position{0};  // feet
  engine::Vector3 aimPoint{0};  // middle of the body
  float distance = 0;
};

// A menu opened on the HUD (the loadout lists, the radio list).
struct OpenMenu {
  std::string title;
  std::vector<std::string> entries;  // as offered, in order
};

struct Percept {
  double time = 0;  // the App's game clock
  std::string scene;
  bool inMatch = false;  // the match HUD is up
  bool spawned = false;  // this phone's player exists in the match
  bool alive = false;
  Side side = Side::None;

  // Own body and view.
  engine::Vector3 position{0};  // feet, on the ground when standing
  engine::Vector3 eye{0};
  float yaw = 0;    // degrees, heading about y (0 looks along +z)
  float pitch = 0;  // degrees, positive looks down
  bool onLadder = false;
  bool swimming = false;
  bool grounded = false;

  // Own HUD.
  float health = 0;
  int ammoInClip = -1;  // -1: the held weapon shows no count (knife, hands)
  std::string roundClock;
  std::vector<std::string> weaponSlots;  // names of the slot bar, in order
  std::string heldWeapon;                // the weapon in hand
  bool reloading = false;                // the reload animation is playing
  bool hasMenu = false;
  OpenMenu menu;

  std::vector<SeenPlayer> seen;  // the foes in view
};

}  // namespace hf::bots
