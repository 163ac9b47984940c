// The client's frame times, split into their parts: the person's game frame, the frames
// of the bots' phones and the embedded server run beside it, drawing the scene, drawing
// the HUD, and handing the picture to the display. Collected over a run of frames, then
// told as the median and 99th percentile of the whole frame and each part's share.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <vector>

namespace hf::client {

enum class FramePart { Game, Phones, Scene, Hud, Present };
inline constexpr std::size_t kFrameParts = 5;

struct FrameSample {
  std::array<double, kFrameParts> ms{};  // milliseconds of each part
  double total() const;
};

class FrameStats {
 public:
  void Add(const FrameSample& sample) { samples_.push_back(sample); }
  std::size_t size() const { return samples_.size(); }

  // The `q` quantile (0 to 1, nearest rank) of the whole frame time, in milliseconds.
  double TotalQuantile(double q) const;
  double PartQuantile(FramePart part, double q) const;
  // The part's share of the summed frame time, 0 to 1.
  double Share(FramePart part) const;

  // Frames, median and 99th percentile of the frame, then each part's median, 99th
  // percentile and share, one line each.
  void Report(std::ostream& out, int players) const;

 private:
  std::vector<FrameSample> samples_;
};

const char* FramePartName(FramePart part);

}  // namespace hf::client
