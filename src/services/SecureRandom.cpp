/*
 * Fills a buffer from the kernel with getrandom and spells it in hexadecimal, high nibble first:
 * 0xA7 becomes "a7".
 */
#include "services/SecureRandom.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

namespace hf::services {

std::optional<std::string> RandomHex(std::size_t bytes) {
  std::vector<unsigned char> buffer(bytes);
  std::size_t filled = 0;
  while (filled < bytes) {
    ssize_t got = getrandom(buffer.data() + filled, bytes - filled, 0);
    if (got < 0) {
      // A signal may interrupt the call before it delivers anything; a short read merely advances
      // `filled`.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : buffer) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace hf::services
