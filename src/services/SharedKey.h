// The secret a backend and its room servers share to sign for each other (room tickets,
// posted match results), read from a file that the operator gives both sides. The key
// itself is never logged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace hf::services {

// The file's contents without trailing line breaks and blanks (so a file written by
// `echo` and one written by `printf` give the same key); none, with `error` set, when the
// file cannot be read or holds nothing.
std::optional<std::string> ReadSharedKey(const std::filesystem::path& file, std::string& error);

}  // namespace hf::services
