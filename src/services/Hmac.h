// HMAC-SHA-256, for what a room server and the backend sign for each other with the key
// they share (room tickets, posted results), and a comparison that takes as long for
// every pair of equally long values, so that a forged signature learns nothing from how
// soon it is turned down.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hf::services {

std::array<std::uint8_t, 32> HmacSha256(std::string_view key, std::string_view message);
// The signature as 64 lower-case hexadecimal characters.
std::string HmacSha256Hex(std::string_view key, std::string_view message);
// Equal contents; the time depends only on the lengths.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace hf::services
