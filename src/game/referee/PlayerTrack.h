// What the referee keeps of one player between its calls: the poses it streamed, the
// weapons it was seen holding, and its shots as the referee counted them (against each
// weapon's fire rate and clip). Fixed rings: a frame's recording never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "engine/core/Object.h"
#include "game/referee/PoseHistory.h"

namespace hf::net {
class NetworkTransformSync;
}

namespace hf {

class PlayerManager;
class WeaponData;

struct PlayerTrack {
  engine::Ref<PlayerManager> player;  // the object this track follows; a new one starts afresh
  net::NetworkTransformSync* sync = nullptr;
  PoseHistory poses;

  // The weapons it was seen holding, each from when the referee saw it in its hands.
  struct Held {
    const WeaponData* weapon = nullptr;
    double since = 0;  // network time
  };
  static constexpr std::size_t kHeldKept = 8;
  std::array<Held, kHeldKept> held{};
  std::size_t heldCount = 0;  // total seen; the ring keeps the last kHeldKept
  std::string heldName;
  void Hold(const WeaponData* weapon, double now);
  // What it was seen holding last; null before the first.
  const Held* newestHeld() const { return heldCount > 0 ? &held[(heldCount - 1) % kHeldKept] : nullptr; }
  // Calls `visit` with each weapon it held at some time from `from` on, newest first.
  template <class Visit>
  void ForEachHeldSince(double from, Visit&& visit) const {
    for (std::size_t k = 0; k < heldCount && k < kHeldKept; ++k) {
      const Held& h = held[(heldCount - 1 - k) % kHeldKept];
      if (h.weapon) visit(*h.weapon);
      if (h.since <= from) break;  // held since before `from`: the older ones had gone
    }
  }

  // When it last took up weapons it was not seen with before (it turned, or spawned).
  double rearmedAt = -1;
  int side = -1;  // its PlayerType as last seen

  // Shots: the shot the last pellets belonged to, and per weapon the rounds used since
  // the referee last saw a reload and the earliest time its next shot may come by the
  // fire rate of the shots before (its theoretical arrival; each weapon keeps its own).
  double lastShotAt = -1;
  const WeaponData* lastShotWeapon = nullptr;
  int pelletsLeft = 0;
  struct Clip {
    const WeaponData* weapon = nullptr;
    int used = 0;
    double nextShotAt = 0;
  };
  std::array<Clip, kHeldKept> clips{};
  Clip& ClipOf(const WeaponData& weapon);
  void Reloaded(const WeaponData& weapon) { ClipOf(weapon).used = 0; }
  // A new life (a respawn or a new round): full clips again, and the weapons it carries
  // this life start over.
  void NewLife() {
    for (Clip& c : clips) c.used = 0;
    pelletsLeft = 0;
    carriedCount = 0;
  }
  // The weapons seen in its hands this life: its loadout, as far as the referee saw it.
  std::array<const WeaponData*, kHeldKept> carried{};
  std::size_t carriedCount = 0;
  void Carry(const WeaponData* weapon) {
    for (std::size_t i = 0; i < carriedCount; ++i) {
      if (carried[i] == weapon) return;
    }
    if (carriedCount < carried.size()) carried[carriedCount++] = weapon;
  }

  void Reset() {
    sync = nullptr;
    poses.Clear();
    held = {};
    heldCount = 0;
    heldName.clear();
    rearmedAt = -1;
    side = -1;
    clips = {};
    lastShotAt = -1;
    lastShotWeapon = nullptr;
    NewLife();
  }
};

}  // namespace hf
