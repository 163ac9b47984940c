// Registration of the particle system component and its data fields.
#pragma once

namespace hf::engine {

class TypeRegistry;

void RegisterParticleTypes(TypeRegistry& registry);

}  // namespace hf::engine
