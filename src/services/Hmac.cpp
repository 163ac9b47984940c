/*
 * Signs a message with a shared key by hashing twice with SHA-256: first the key block and the
 * message, then a second key block and the first digest.
 */
#include "services/Hmac.h"

#include "services/Sha256.h"

namespace hf::services {
namespace {

constexpr std::size_t kBlock = 64;

// A key over 64 bytes is replaced by its 32-byte digest; shorter ones are filled up with zeros.
// The pad is then XORed into all 64 bytes.
std::string Padded(std::string_view key, char pad) {
  std::string block(kBlock, '\0');
  if (key.size() > kBlock) {
    const auto digest = Sha256(key);
    std::copy(digest.begin(), digest.end(), block.begin());
  } else {
    std::copy(key.begin(), key.end(), block.begin());
  }
  for (char& c : block) c = static_cast<char>(c ^ pad);
  return block;
}

}  // namespace

std::array<std::uint8_t, 32> HmacSha256(std::string_view key, std::string_view message) {
  std::string inner = Padded(key, 0x36);
  inner.append(message);
  const auto innerDigest = Sha256(inner);
  std::string outer = Padded(key, 0x5c);
  outer.append(reinterpret_cast<const char*>(innerDigest.data()), innerDigest.size());
  return Sha256(outer);
}

std::string HmacSha256Hex(std::string_view key, std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (std::uint8_t b : HmacSha256(key, message)) {
    // High half first: 0xa7 gives "a7".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are collected instead of returning at the first one; a single differing bit leaves
  // diff non-zero.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace hf::services
