// Random bytes from the operating system's source, for session tokens and device
// identifiers: never from a seeded generator that another party could replay.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace hf::services {

// `bytes` random bytes as 2*bytes lower-case hexadecimal characters; none when the
// system source cannot be read.
std::optional<std::string> RandomHex(std::size_t bytes);

}  // namespace hf::services
