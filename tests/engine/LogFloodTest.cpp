// An App's log under a flood of one warning or error: a few lines are written, the
// rest counted and summarised once the window has passed; other kinds and plain log
// lines are untouched.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/App.h"
#include "support/QuietApp.h"

namespace hf::engine {
namespace {

TEST(LogFlood, ARepeatedErrorIsWrittenAFewTimesThenSummarised) {
  App app(testing_support::QuietConfig("phone"));
  Log& log = app.log();
  const std::size_t allowed = LogFloodGuard::Settings{}.linesPerWindow;
  // One kind: the lines differ only in their numbers.
  for (int i = 0; i < 830; ++i)
    log.Error("Physics.Raycast: ray " + std::to_string(i) + " is not finite");
  for (int i = 0; i < 3; ++i) log.Warning("another warning");
  for (int i = 0; i < 20; ++i) log.Info("plain line");

  EXPECT_TRUE(log.Contains(LogLevel::Error, "Physics.Raycast: ray 0 is not finite"))
      << "the first line is written as it came";
  EXPECT_EQ(log.Count(LogLevel::Error, "Physics.Raycast"), allowed);
  EXPECT_EQ(log.Count(LogLevel::Warning, "another warning"), 3u);
  EXPECT_EQ(log.Count(LogLevel::Log, "plain line"), 20u) << "plain lines are never held back";
  EXPECT_EQ(log.Count(LogLevel::Error, "more in the last"), 0u) << "not before the window ends";

  // Frames carry the time past the window; the summary is written once.
  for (int frame = 0; frame < 60; ++frame) app.Tick(0.1f);
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "\u2026 " + std::to_string(830 - allowed) +
                               " more in the last 5 s: Physics.Raycast: ray 0 is not finite"));
  EXPECT_EQ(log.Count(LogLevel::Error, "more in the last"), 1u);

  // A new window starts with the kind's first line again.
  log.Error("Physics.Raycast: ray 9999 is not finite");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Physics.Raycast: ray 9999 is not finite"));

  // Clearing the log forgets the counts too: the next line of a flooded kind is written.
  for (int i = 0; i < 20; ++i) log.Error("Physics.Raycast: ray 1 is not finite");
  log.Clear();
  log.Error("Physics.Raycast: ray 2 is not finite");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Physics.Raycast: ray 2 is not finite"));
}

}  // namespace
}  // namespace hf::engine
