// The App's clocks. Time is kept in whole nanoseconds so that waits and fixed steps
// land on exact frame boundaries however many frames have passed.
#pragma once

#include <cstdint>

namespace hf::engine {

class Clock {
 public:
  static constexpr std::int64_t kFixedStepNs = 20'000'000;  // 0.02 s
  static constexpr std::int64_t kMaxFrameNs = 333'333'333;  // longer frames are cut

  // Durations given in float seconds are rounded to whole microseconds, so that 0.1f
  // (really 0.100000001) waits exactly ten frames of 0.01f.
  static std::int64_t SecondsToNs(double seconds);

  // Inside a physics step, deltaTime and time are those of the step.
  float deltaTime() const { return inFixedStep_ ? fixedDeltaTime() : deltaTime_; }
  float fixedDeltaTime() const { return static_cast<float>(kFixedStepNs * 1e-9); }
  float time() const { return static_cast<float>(nowNs() * 1e-9); }
  double timeAsDouble() const { return nowNs() * 1e-9; }
  float fixedTime() const { return static_cast<float>(fixedNs_ * 1e-9); }
  float unscaledTime() const { return static_cast<float>(unscaledNs_ * 1e-9); }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float realtimeSinceStartup() const { return unscaledTime(); }
  float timeSinceLevelLoad() const { return static_cast<float>((nowNs() - levelLoadNs_) * 1e-9); }
  float timeScale() const { return timeScale_; }
  void SetTimeScale(float scale) { timeScale_ = scale < 0 ? 0 : scale; }
  std::int64_t frameCount() const { return frameCount_; }
  bool inFixedStep() const { return inFixedStep_; }

  std::int64_t nowNs() const { return inFixedStep_ ? fixedNs_ : timeNs_; }
  std::int64_t unscaledNs() const { return unscaledNs_; }

  // Driven by the App.
  void BeginFrame(double dtSeconds);
  bool NextFixedStepDue() const { return fixedNs_ + kFixedStepNs <= timeNs_; }
  void EnterFixedStep() {
    fixedNs_ += kFixedStepNs;
    inFixedStep_ = true;
  }
  void LeaveFixedStep() { inFixedStep_ = false; }
  void MarkLevelLoaded() { levelLoadNs_ = timeNs_; }

 private:
  std::int64_t timeNs_ = 0;
  std::int64_t fixedNs_ = 0;
  std::int64_t unscaledNs_ = 0;
  std::int64_t levelLoadNs_ = 0;
  std::int64_t frameCount_ = 0;
  float deltaTime_ = 0;
  float unscaledDeltaTime_ = 0;
  float timeScale_ = 1;
  bool inFixedStep_ = false;
};

}  // namespace hf::engine
