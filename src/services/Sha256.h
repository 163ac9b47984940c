// SHA-256, for storing session tokens and for the short fingerprints that stand in for
// tokens and device identifiers in log lines.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hf::services {

std::array<std::uint8_t, 32> Sha256(std::string_view data);
// The digest as 64 lower-case hexadecimal characters.
std::string Sha256Hex(std::string_view data);
// The first 8 hexadecimal characters of the digest: enough to tell log lines apart,
// useless for recovering the value.
std::string Fingerprint(std::string_view secret);

}  // namespace hf::services
