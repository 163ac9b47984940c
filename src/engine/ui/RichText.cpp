#include "engine/ui/RichText.h"

#include <array>
#include <cctype>

namespace hf::engine {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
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
  if (tag.front() == '/') {
    std::string_view name = tag.substr(1);
    for (std::string_view p : kPaired) {
      if (EqualsIgnoringCase(name, p)) return true;
    }
    return false;
  }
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
    if (EqualsIgnoringCase(text.substr(i, kNoParseClose.size()), kNoParseClose)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string StripRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      std::size_t close = text.find_first_of("<>\n", i + 1);
      if (close != std::string_view::npos && text[close] == '>') {
        std::string_view tag = text.substr(i + 1, close - i - 1);
        if (EqualsIgnoringCase(tag, kNoParse)) {
          std::size_t end = FindNoParseClose(text, close + 1);
          std::size_t stop = end == std::string_view::npos ? text.size() : end;
          out.append(text.substr(close + 1, stop - close - 1));
          i = end == std::string_view::npos ? text.size() : end + kNoParseClose.size();
          continue;
        }
        if (IsMarkup(tag)) {
          i = close + 1;
          continue;
        }
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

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
