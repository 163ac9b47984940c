/*
 * Loads a shared key from a file and trims its end. Each refusal returns none with a message that
 * names the file but not its contents.
 */
#include "services/SharedKey.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace hf::services {
namespace {

// A key file holds a line or two of text; anything far larger is not a key file.
constexpr std::uintmax_t kMaxKeyFileBytes = 64 * 1024;

}  // namespace

std::optional<std::string> ReadSharedKey(const std::filesystem::path& file, std::string& error) {
  std::error_code ec;
  // Asked before reading, so an oversized file is refused without being loaded; exactly 65536
  // bytes still passes.
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) {
    error = "cannot read the key file " + file.string() + ": " + ec.message();
    return std::nullopt;
  }
  if (size > kMaxKeyFileBytes) {
    error = "the key file " + file.string() + " is larger than " +
            std::to_string(kMaxKeyFileBytes) + " bytes";
    return std::nullopt;
  }
  std::ifstream in(file, std::ios::binary);
  std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that cannot be opened sets the fail state without end-of-file.
  if (!in && !in.eof()) {
    error = "cannot read the key file " + file.string();
    return std::nullopt;
  }
  // Only the end is trimmed: " ab \r\n" becomes " ab", and a file of blanks alone is refused as
  // empty below.
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r' || key.back() == ' ' ||
                          key.back() == '\t')) {
    key.pop_back();
  }
  if (key.empty()) {
    error = "the key file " + file.string() + " is empty";
    return std::nullopt;
  }
  return key;
}

}  // namespace hf::services
