// Rich-text markup of text labels: <b>, <i>, <size=N>, <color=NAME or #RRGGBB(AA)>,
// <material=N> and their closing tags, and <quad ...>. Anything else between angle
// brackets is plain text, as is a "<" that no ">" closes. Between <noparse> and
// </noparse> (or the end of the text) nothing is markup.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hf::engine {

// The text without its markup: "<color=red>1.</color> Ak47" reads "1. Ak47".
std::string StripRichText(std::string_view text);

// A stretch of shown text in one colour: the value of the innermost open <color=...>
// ("yellow", "#ff8800"), empty outside any.
struct RichTextRun {
  std::string text;
  std::string color;
};

// The shown text (as StripRichText gives it) cut where its colour changes; runs of the
// same colour next to each other are one.
std::vector<RichTextRun> RichTextRuns(std::string_view text);

// The colour a <color=...> value names: a name ("red", "yellow", "lightblue" ...) or
// #RRGGBB / #RRGGBBAA, as red, green, blue and alpha in [0, 1]. False for anything else.
bool ParseRichTextColor(std::string_view value, float (&rgba)[4]);

// `text` made safe to put into markup: it shows as its own characters, and no tag in it
// can style or end what surrounds it.
std::string EscapeRichText(std::string_view text);

}  // namespace hf::engine
