// Registers the room network's components with a type registry, so scenes and
// templates can carry them.
#pragma once

namespace hf::engine {
class TypeRegistry;
}

namespace hf::net {

void RegisterNetTypes(engine::TypeRegistry& registry);

}  // namespace hf::net
