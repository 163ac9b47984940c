// A bot's eyes and its reading of the HUD: it builds a Percept from one App's scene, with
// its foes (the other side's players, and other humans where the mode lets humans hurt
// humans) counted as seen only when they are in the field of view,
// within sight distance and not hidden behind scenery (a physics ray from the eye). It
// only reads.
#pragma once

#include "bots/BotProfile.h"
#include "bots/Brain.h"
#include "bots/Percept.h"

namespace hf::engine {
class App;
}

namespace hf::bots {

class BotSenses final : public LineOfSight {
 public:
  BotSenses(engine::App& app, const BotProfile& profile) : app_(app), profile_(profile) {}

  // What the phone's player perceives now. Call with the App current (an AppScope).
  Percept Look() const;
  // Scenery only between the two points (a physics ray).
  bool Clear(const engine::Vector3& from, const engine::Vector3& to) const override;

 private:
  engine::App& app_;  // read only: nothing here writes to the App
  BotProfile profile_;
};

}  // namespace hf::bots
