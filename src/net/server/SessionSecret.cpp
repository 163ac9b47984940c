/*
 * Fills a new secret from the kernel with getrandom, and compares two secrets without stopping at
 * the first difference.
 */
#include "net/server/SessionSecret.h"

#include <sys/random.h>

#include <cerrno>

#include "net/protocol/Messages.h"

namespace hf::net {

std::optional<std::vector<std::uint8_t>> NewSessionSecret() {
  std::vector<std::uint8_t> out(kSessionSecretBytes);
  std::size_t got = 0;
  while (got < out.size()) {
    // A call may deliver fewer bytes than asked, so each asks only for the rest.
    ssize_t n = getrandom(out.data() + got, out.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  return out;
}

bool SameSecret(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size()) return false;
  std::uint8_t diff = 0;
  // OR keeps every difference.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<std::uint8_t>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace hf::net
