// Resume secrets of room slots: random bytes from the operating system's source (never a
// seeded generator another party could replay), compared in constant time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace hf::net {

// kSessionSecretBytes random bytes; none when the system source cannot be read.
std::optional<std::vector<std::uint8_t>> NewSessionSecret();

// Whether two secrets are equal, in a time that depends only on their lengths.
bool SameSecret(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace hf::net
