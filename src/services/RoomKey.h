// The secret a backend shares with its room servers, read from a file that only they
// can read. It is never logged.
#pragma once

#include <filesystem>
#include <string>

namespace hf::services {

// The file's bytes, less a trailing newline; false with `error` set when the file cannot
// be read or holds nothing.
bool ReadRoomKey(const std::filesystem::path& file, std::string& key, std::string& error);

}  // namespace hf::services
