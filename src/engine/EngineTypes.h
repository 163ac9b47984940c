// Registration of the engine's own component and asset types (audio, animation, UI,
// particles, input), and a shared registry holding just those.
#pragma once

#include <memory>

namespace hf::engine {

class TypeRegistry;

void RegisterEngineTypes(TypeRegistry& registry);
// A registry with the engine types only, built once; it is never changed afterwards.
std::shared_ptr<const TypeRegistry> EngineRegistry();

}  // namespace hf::engine
