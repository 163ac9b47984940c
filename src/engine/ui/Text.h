// A text label. With rich text on, markup such as <color=red>...</color> styles spans
// and is not shown itself.
#pragma once

#include <string>

#include "engine/ui/Graphic.h"

namespace hf::engine {

class Text : public Graphic {
 public:
  std::string text;
  int fontSize = 14;
  bool richText = true;

  // The characters a reader sees: the text without its markup when rich text is on.
  std::string shownText() const;
};

}  // namespace hf::engine
