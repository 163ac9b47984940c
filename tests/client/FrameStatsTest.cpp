// The frame figures the client prints: the percentiles are of whole frames and each
// part's share is of the time all frames took.
#include <gtest/gtest.h>

#include <sstream>

#include "client/FrameStats.h"

namespace {

using hf::client::FramePart;
using hf::client::FrameSample;
using hf::client::FrameStats;

TEST(FrameStats, PercentilesOfWholeFramesAndSharesOfTheirParts) {
  FrameStats stats;
  // Frames of 1 ... 100 ms given in a shuffled order: a quarter of each is the scene,
  // the rest the game; one frame in a hundred is slow.
  for (int i = 0; i < 100; ++i) {
    double total = static_cast<double>((i * 37) % 100 + 1);
    FrameSample s;
    s.ms[static_cast<std::size_t>(FramePart::Scene)] = total / 4;
    s.ms[static_cast<std::size_t>(FramePart::Game)] = total * 3 / 4;
    stats.Add(s);
  }
  EXPECT_DOUBLE_EQ(stats.TotalQuantile(0.5), 50);
  EXPECT_DOUBLE_EQ(stats.TotalQuantile(0.99), 99);
  EXPECT_DOUBLE_EQ(stats.TotalQuantile(1.0), 100);
  EXPECT_DOUBLE_EQ(stats.PartQuantile(FramePart::Scene, 0.5), 12.5);
  EXPECT_DOUBLE_EQ(stats.Share(FramePart::Scene), 0.25);
  EXPECT_DOUBLE_EQ(stats.Share(FramePart::Hud), 0);

  std::ostringstream out;
  stats.Report(out, 30);
  for (const char* wanted :
       {"frames 100, players 30", "median   50.00 ms", "p99   99.00 ms", "share  75.0 %"})
    EXPECT_NE(out.str().find(wanted), std::string::npos) << wanted << "\n" << out.str();

  // No frames: figures of zero, nothing divided by nothing.
  EXPECT_EQ(FrameStats().TotalQuantile(0.99), 0);
  EXPECT_EQ(FrameStats().Share(FramePart::Game), 0);
}

}  // namespace
