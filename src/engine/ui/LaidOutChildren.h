// The children a layout group arranges: its active, not yet destroyed children with a
// rectangle, in sibling order.
#pragma once

#include <vector>

namespace hf::engine {

class RectTransform;
class Transform;

std::vector<RectTransform*> LaidOutChildren(const Transform& parent);

}  // namespace hf::engine
