/*
 * Ties the type and field names that data files use to C++ classes and member pointers.
 * RegisterEngineTypes fills a registry its caller owns, so a program can add its own types to the
 * same one, while EngineRegistry fills a private one and hands it out as const. App falls back on
 * that shared one when its config brings no registry.
 */
#include "engine/EngineTypes.h"

#include "engine/animation/AnimationTypes.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/data/TypeRegistry.h"
#include "engine/effects/BloomEffect.h"
#include "engine/effects/SceneLook.h"
#include "engine/input/TouchPad.h"
#include "engine/particles/ParticleTypes.h"
#include "engine/ui/UiTypes.h"

namespace hf::engine {

void RegisterEngineTypes(TypeRegistry& r) {
  r.AddAsset<AudioClip>("AudioClip").Field("length", &AudioClip::length);
  r.AddComponent<AudioSource>("AudioSource")
      .Field("clip", &AudioSource::clip)
      .Field("volume", &AudioSource::volume)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake);
  r.AddComponent<TouchPad>("TouchPad")
      .Field("padName", &TouchPad::padName)
      .Field("horizontalAxis", &TouchPad::horizontalAxis)
      .Field("verticalAxis", &TouchPad::verticalAxis);
  r.AddComponent<BloomEffect>("BloomEffect")
      .Field("intensity", &BloomEffect::intensity)
      .Field("threshold", &BloomEffect::threshold);
  r.AddComponent<SceneLook>("SceneLook")
      .Field("sky", &SceneLook::sky)
      .Field("sunDirection", &SceneLook::sunDirection)
      .Field("ambient", &SceneLook::ambient)
      .Field("fogStart", &SceneLook::fogStart)
      .Field("fogRange", &SceneLook::fogRange)
      .Field("surfaceTags", &SceneLook::surfaceTags)
      .Field("surfaceColors", &SceneLook::surfaceColors);
  RegisterAnimationTypes(r);
  RegisterUiTypes(r);
  RegisterParticleTypes(r);
}

std::shared_ptr<const TypeRegistry> EngineRegistry() {
  // The lambda runs on the first call only. The language makes other threads wait for a static's
  // initialiser, so Apps starting at the same time share one finished registry.
  static const std::shared_ptr<const TypeRegistry> registry = [] {
    auto r = std::make_shared<TypeRegistry>();
    RegisterEngineTypes(*r);
    return std::shared_ptr<const TypeRegistry>(r);
  }();
  return registry;
}

}  // namespace hf::engine
