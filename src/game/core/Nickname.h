// The rules a nickname follows in this game: what the lobby accepts, how a joining
// player whose name is taken in the room is told apart, and how a name goes into a
// rich-text line without its characters being read as markup.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hf {

// In characters; the lobby's nickname field has the same limit.
inline constexpr int kMaxNicknameLength = 16;

// The nickname as the lobby keeps it: control characters dropped, cut to
// kMaxNicknameLength characters, otherwise as typed. Empty when nothing but blanks is
// left.
std::string CleanNickname(std::string_view raw);

// `wanted` when no name in `taken` equals it; otherwise the first of "wanted (2)",
// "wanted (3)", ... that none of them is.
std::string DistinctNickname(const std::string& wanted, const std::vector<std::string>& taken);

// A name for a rich-text line (chat, announcements): shown as its own characters.
std::string RichTextName(std::string_view name);

}  // namespace hf
