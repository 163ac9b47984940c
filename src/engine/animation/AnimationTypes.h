// Registration of the animation types: the Animator component, the AnimatorController
// and Avatar assets, and the structs and enumerations their data files are made of.
#pragma once

namespace hf::engine {

class TypeRegistry;

void RegisterAnimationTypes(TypeRegistry& registry);

}  // namespace hf::engine
