// Registration of the UI widget types, their data fields and the Sprite asset.
#pragma once

namespace hf::engine {

class TypeRegistry;

void RegisterUiTypes(TypeRegistry& registry);

}  // namespace hf::engine
