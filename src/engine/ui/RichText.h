// Rich-text markup of text labels: <b>, <i>, <size=N>, <color=NAME or #RRGGBB(AA)>,
// <material=N> and their closing tags, and <quad ...>. Anything else between angle
// brackets is plain text, as is a "<" that no ">" closes. Between <noparse> and
// </noparse> (or the end of the text) nothing is markup.
#pragma once

#include <string>
#include <string_view>

namespace hf::engine {

// The text without its markup: "<color=red>1.</color> Ak47" reads "1. Ak47".
std::string StripRichText(std::string_view text);

// `text` made safe to put into markup: it shows as its own characters, and no tag in it
// can style or end what surrounds it.
std::string EscapeRichText(std::string_view text);

}  // namespace hf::engine
