/*
 * Markup is stripped only while rich text is on; otherwise the stored text is returned unchanged.
 */
#include "engine/ui/Text.h"

#include "engine/ui/RichText.h"

namespace hf::engine {

std::string Text::shownText() const {
  return richText ? StripRichText(text) : text;
}

}  // namespace hf::engine
