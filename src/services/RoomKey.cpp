#include "services/RoomKey.h"

#include <fstream>
#include <iterator>

namespace hf::services {

bool ReadRoomKey(const std::filesystem::path& file, std::string& key, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read the room key file " + file.string();
    return false;
  }
  key.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read the room key file " + file.string();
    return false;
  }
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  if (key.empty()) {
    error = "the room key file " + file.string() + " is empty";
    return false;
  }
  return true;
}

}  // namespace hf::services
