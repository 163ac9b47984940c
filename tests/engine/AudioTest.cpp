/*
 * Checks how long an AudioSource counts as playing and what the App's audio records of its starts.
 * One source goes through a plain play, a one-shot, a looping play and a one-shot without a clip,
 * and the records are read at the end. The steps build on each other, so an added play or tick
 * shifts the indexes and times expected below.
 */
#include <gtest/gtest.h>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSink.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/App.h"
#include "engine/data/Resources.h"
#include "support/QuietApp.h"

namespace hf::engine {
namespace {

TEST(Audio, SourcesPlayForTheirClipsLengthAndTheSinkRecordsEveryStart) {
  App app(testing_support::QuietConfig());
  auto* clip = static_cast<AudioClip*>(app.resources().AddAsset("Step", std::make_unique<AudioClip>()));
  clip->length = 0.5f;
  auto* loopClip = static_cast<AudioClip*>(app.resources().AddAsset("Water", std::make_unique<AudioClip>()));
  GameObject* o = app.CreateGameObject("Player1");
  auto* src = o->AddComponent<AudioSource>();
  src->clip = clip;
  src->volume = 0.8f;
  src->Play();
  EXPECT_TRUE(src->isPlaying());
  // 24 frames of 0.02 s reach 0.48 s, just short of the clip's 0.5 s; the 25th ends it.
  for (int i = 0; i < 24; ++i) app.Tick(0.02f);
  EXPECT_TRUE(src->isPlaying());
  app.Tick(0.02f);
  EXPECT_FALSE(src->isPlaying());

  src->PlayOneShot(clip, 0.5f);
  EXPECT_FALSE(src->isPlaying());  // a one-shot does not make the source "playing"
  src->clip = loopClip;
  src->loop = true;
  src->Play();
  for (int i = 0; i < 100; ++i) app.Tick(0.02f);
  EXPECT_TRUE(src->isPlaying());
  o->SetActive(false);
  EXPECT_FALSE(src->isPlaying());
  src->PlayOneShot(nullptr);  // a missing clip is reported, not played

  const auto& plays = app.audio().plays();
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0].clip, "Step");
  EXPECT_EQ(plays[0].source, "Player1");
  EXPECT_FLOAT_EQ(plays[0].volume, 0.8f);
  EXPECT_TRUE(plays[1].oneShot);
  // The source's 0.8 times the call's 0.5.
  EXPECT_FLOAT_EQ(plays[1].volume, 0.4f);
  EXPECT_NEAR(plays[1].time, 0.5, 1e-6);
  EXPECT_EQ(app.audio().Count("Step"), 2u);
  EXPECT_EQ(app.log().Count(LogLevel::Warning, "null clip"), 1u);
}

}  // namespace
}  // namespace hf::engine
