// What a player's view stream leaves out because every copy rebuilds it from the rest of
// the write:
// - the look pitch, which is the pitch of the camera rotation the body sync streams;
// - the muzzle's pose, which travels as its place relative to the body's position and its
//   turn relative to the camera (tenths of a degree), both of which stay the same from
//   one write to the next until the posture changes or a shot sprays, so a delta write
//   leaves them out.
// The components on the copy read the same values as before, within the stream's
// rounding: the muzzle within 1 mm and 0.1 degrees, the pitch within 0.02 degrees.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "net/view/NetworkView.h"
#include "net/view/StreamShape.h"

namespace hf {

class PlayerStreamShape : public net::StreamShape {
 public:
  explicit PlayerStreamShape(const net::NetworkView& view) : view_(&view) {}

  void ToWire(engine::ValueArray& values) const override;
  bool FromWire(engine::ValueArray& values) const override;

  // The relative turn's Euler angles travel as whole tenths of a degree.
  static constexpr float kTurnStepsPerDegree = 10;

 private:
  // Where the values the shape reads and rebuilds stand in the components' write.
  struct Layout {
    std::size_t values = 0;  // of the components' write
    std::size_t position = 0, camera = 0;
    std::optional<std::size_t> pitch, muzzlePosition, muzzleRotation;
    // Values on the wire: the pitch is left out, the muzzle's turn takes three.
    std::size_t wireValues() const {
      return values - (pitch ? 1 : 0) + (muzzleRotation ? 2 : 0);
    }
  };
  // None when the view carries no body position or camera rotation, or a component of
  // unknown layout: its stream then travels as it is written.
  std::optional<Layout> Find() const;

  // What an observer of the view is to the layout. Found by type once for each list of
  // live observers and kept: looking the types up for every message was a measurable
  // share of a full room's frame. The list only shrinks, as observers go away.
  enum class Part { Transform, Sync, Look, Weapons, Health, Animation, Unknown };
  struct Observed {
    net::StreamObserver* observer = nullptr;
    Part part = Part::Unknown;
  };
  const std::vector<Observed>& Parts() const;

  const net::NetworkView* view_;
  mutable std::vector<Observed> parts_;
};

}  // namespace hf
