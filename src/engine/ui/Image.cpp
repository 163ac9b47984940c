/*
 * Clamps on writing, so fillAmount() can return the stored value unchecked.
 */
#include "engine/ui/Image.h"

#include "engine/math/MathUtil.h"

namespace hf::engine {

void Image::SetFillAmount(float amount) {
  fillAmount_ = math::Clamp01(amount);
}

}  // namespace hf::engine
