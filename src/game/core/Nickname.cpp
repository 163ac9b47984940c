#include "game/core/Nickname.h"

#include <algorithm>

#include "engine/ui/InputField.h"
#include "engine/ui/RichText.h"

namespace hf {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

std::string CleanNickname(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) continue;  // newlines would break the lines a name goes into
    out.push_back(c);
  }
  out = engine::CutToCharacters(std::move(out), kMaxNicknameLength);
  // Blanks are kept as typed, but a name of nothing else is no name.
  if (std::all_of(out.begin(), out.end(), IsBlank)) out.clear();
  return out;
}

std::string DistinctNickname(const std::string& wanted, const std::vector<std::string>& taken) {
  auto isTaken = [&](const std::string& name) {
    return std::find(taken.begin(), taken.end(), name) != taken.end();
  };
  if (!isTaken(wanted)) return wanted;
  for (int n = 2;; ++n) {
    std::string candidate = wanted + " (" + std::to_string(n) + ")";
    if (!isTaken(candidate)) return candidate;
  }
}

std::string RichTextName(std::string_view name) {
  return engine::EscapeRichText(name);
}

}  // namespace hf
