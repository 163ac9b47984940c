/*
 * Reads the key shared with the backend from a regular file, without its trailing line breaks, and
 * fails with a message when it is unreadable or empty.
 */
#include "services/RoomKey.h"

#include <fstream>
#include <iterator>

namespace hf::services {

bool ReadRoomKey(const std::filesystem::path& file, std::string& key, std::string& error) {
  // Set in advance for the early returns below; cleared once the reading has succeeded.
  error = "cannot read the room key file " + file.string();
  std::error_code ec;
  // A folder opens as a stream but throws when read.
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  try {
    key.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return false;
  }
  if (in.bad()) return false;
  error.clear();
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  if (key.empty()) {
    error = "the room key file " + file.string() + " is empty";
    return false;
  }
  return true;
}

}  // namespace hf::services
