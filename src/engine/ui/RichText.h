// Rich-text markup of text labels: <b>, <i>, <size=N>, <color=NAME or #RRGGBB(AA)>,
// <material=N> and their closing tags, and <quad ...>. Anything else between angle
// brackets is plain text, as is a "<" that no ">" closes.
#pragma once

#include <string>
#include <string_view>

namespace hf::engine {

// The text without its markup: "<color=red>1.</color> Ak47" reads "1. Ak47".
std::string StripRichText(std::string_view text);

}  // namespace hf::engine
