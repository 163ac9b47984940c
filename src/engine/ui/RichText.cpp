/*
 * Scans label markup in a single pass that hands shown pieces and removed tags to two callbacks.
 * Stripping and cutting into coloured runs both use that walk, so they agree on what is shown.
 * Runs carry the colour value as written, and ParseRichTextColor turns such a value into numbers
 * as a separate step. Escaping builds on the walk's handling of <noparse>. Tag and colour names
 * match in any letter case.
 */
#include "engine/ui/RichText.h"

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace hf::engine {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, which the bytes of non-ASCII text can be where
    // char is signed; hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// `tag` is what lies between "<" and ">".
bool IsMarkup(std::string_view tag) {
  constexpr std::array<std::string_view, 5> kPaired = {"b", "i", "size", "color", "material"};
  constexpr std::array<std::string_view, 3> kValued = {"size", "color", "material"};
  if (tag.empty()) return false;
  // A closing tag has to be the bare name: "/b" is markup, "/b " with a space is text.
  if (tag.front() == '/') {
    std::string_view name = tag.substr(1);
    for (std::string_view p : kPaired) {
      if (EqualsIgnoringCase(name, p)) return true;
    }
    return false;
  }
  // The name ends at the first "=" or space. "color=red" is a name with a value; "color=" and
  // "color =red" have none, so they stay plain text.
  std::size_t end = tag.find_first_of("= ");
  std::string_view name = tag.substr(0, end);
  bool hasValue = end != std::string_view::npos && tag[end] == '=' && end + 1 < tag.size();
  if (EqualsIgnoringCase(name, "b") || EqualsIgnoringCase(name, "i"))
    return end == std::string_view::npos;
  if (EqualsIgnoringCase(name, "quad")) return true;
  for (std::string_view p : kValued) {
    if (EqualsIgnoringCase(name, p)) return hasValue;
  }
  return false;
}

constexpr std::string_view kNoParse = "noparse";
constexpr std::string_view kNoParseOpen = "<noparse>";
constexpr std::string_view kNoParseClose = "</noparse>";

// Where the next "</noparse>" starts at or after `from`, in any letter case.
std::size_t FindNoParseClose(std::string_view text, std::size_t from) {
  for (std::size_t i = text.find('<', from); i != std::string_view::npos;
       i = text.find('<', i + 1)) {
    // substr stops at the end of the text, so a tail that is too short simply compares unequal.
    if (EqualsIgnoringCase(text.substr(i, kNoParseClose.size()), kNoParseClose)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

namespace {

// Walks rich text: `onText` gets every shown piece (a <noparse> span's inside whole,
// other characters one at a time), `onTag` every markup tag that is taken out.
template <class OnText, class OnTag>
void WalkRichText(std::string_view text, OnText onText, OnTag onTag) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      // Stopping at another "<" or a line break keeps a stray "<" from swallowing a later tag: in
      // "a < b <i>" the first one is shown and <i> is still taken out.
      std::size_t close = text.find_first_of("<>\n", i + 1);
      if (close != std::string_view::npos && text[close] == '>') {
        std::string_view tag = text.substr(i + 1, close - i - 1);
        if (EqualsIgnoringCase(tag, kNoParse)) {
          std::size_t end = FindNoParseClose(text, close + 1);
          // A span that is never closed runs to the end of the text.
          std::size_t stop = end == std::string_view::npos ? text.size() : end;
          onText(text.substr(close + 1, stop - close - 1));
          i = end == std::string_view::npos ? text.size() : end + kNoParseClose.size();
          continue;
        }
        // A "</noparse>" with no open span is not in the tag lists, so it is shown as text.
        if (IsMarkup(tag)) {
          onTag(tag);
          i = close + 1;
          continue;
        }
      }
    }
    onText(text.substr(i, 1));
    ++i;
  }
}

}  // namespace

std::string StripRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  WalkRichText(
      text, [&](std::string_view piece) { out.append(piece); }, [](std::string_view) {});
  return out;
}

std::vector<RichTextRun> RichTextRuns(std::string_view text) {
  std::vector<RichTextRun> out;
  // Nesting needs a stack: "<color=red>a<color=blue>b</color>c</color>" gives a red "a", a blue
  // "b" and a red "c". A surplus closing tag finds it empty and changes nothing.
  std::vector<std::string> colors;  // the open <color> values, innermost last
  WalkRichText(
      text,
      [&](std::string_view piece) {
        // An empty <noparse> span would otherwise start a run without text.
        if (piece.empty()) return;
        const std::string& color = colors.empty() ? std::string() : colors.back();
        // Pieces mostly arrive one character at a time, so a new run starts only when the colour
        // differs from the last run's.
        if (out.empty() || out.back().color != color) out.push_back({"", color});
        out.back().text.append(piece);
      },
      [&](std::string_view tag) {
        if (EqualsIgnoringCase(tag.substr(0, 6), "color=")) {
          colors.emplace_back(tag.substr(6));
        } else if (EqualsIgnoringCase(tag, "/color") && !colors.empty()) {
          colors.pop_back();
        }
      });
  return out;
}

bool ParseRichTextColor(std::string_view value, float (&rgba)[4]) {
  // The quotes must match, and the length check keeps a single quote character from counting as
  // both ends.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  if (!value.empty() && value.front() == '#') {
    std::string_view hex = value.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    // Alpha starts at 1 and stays there when only six digits are given.
    float parts[4] = {1, 1, 1, 1};
    for (std::size_t k = 0; k < hex.size() / 2; ++k) {
      int v = 0;
      for (char c : hex.substr(k * 2, 2)) {
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                            : -1;
        if (d < 0) return false;
        v = v * 16 + d;
      }
      // Two digits make one channel: "80" is 8 * 16 + 0 = 128, which becomes about 0.502.
      parts[k] = static_cast<float>(v) / 255.0f;
    }
    // Copied only once every digit has been accepted, so a bad value leaves the caller's colour
    // untouched.
    for (int k = 0; k < 4; ++k) rgba[k] = parts[k];
    return true;
  }
  struct Named {
    std::string_view name;
    float r, g, b;
  };
  static constexpr Named kNames[] = {
      {"black", 0, 0, 0},          {"white", 1, 1, 1},         {"red", 1, 0, 0},
      {"green", 0, 0.5f, 0},       {"lime", 0, 1, 0},          {"blue", 0, 0, 1},
      {"yellow", 1, 0.92f, 0.016f}, {"cyan", 0, 1, 1},          {"aqua", 0, 1, 1},
      {"magenta", 1, 0, 1},        {"fuchsia", 1, 0, 1},       {"grey", 0.5f, 0.5f, 0.5f},
      {"gray", 0.5f, 0.5f, 0.5f},  {"orange", 1, 0.65f, 0},    {"brown", 0.65f, 0.16f, 0.16f},
      {"purple", 0.5f, 0, 0.5f},   {"lightblue", 0.68f, 0.85f, 0.9f},
      {"darkblue", 0, 0, 0.63f},   {"silver", 0.75f, 0.75f, 0.75f},
      {"maroon", 0.5f, 0, 0},      {"navy", 0, 0, 0.5f},       {"olive", 0.5f, 0.5f, 0},
      {"teal", 0, 0.5f, 0.5f},
  };
  for (const Named& n : kNames) {
    if (EqualsIgnoringCase(value, n.name)) {
      rgba[0] = n.r;
      rgba[1] = n.g;
      rgba[2] = n.b;
      rgba[3] = 1;
      return true;
    }
  }
  return false;
}

// "<b>" becomes "<noparse><</noparse>b>". One span around the whole text would not do, since a
// "</noparse>" inside the text would end it early.
std::string EscapeRichText(std::string_view text) {
  // Only a "<" can begin a tag: each one goes inside a span of its own that nothing
  // parses, and the rest of the text holds no "<" left to start one.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') {
      out += kNoParseOpen;
      out += '<';
      out += kNoParseClose;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace hf::engine
