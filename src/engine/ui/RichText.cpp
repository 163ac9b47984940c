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

}  // namespace

std::string StripRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '<') {
      std::size_t close = text.find_first_of("<>\n", i + 1);
      if (close != std::string_view::npos && text[close] == '>' &&
          IsMarkup(text.substr(i + 1, close - i - 1))) {
        i = close + 1;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

}  // namespace hf::engine
