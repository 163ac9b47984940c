// libFuzzer target: the value and message-body decoders, with round-trip and limit checks.
#include <cstddef>
#include <cstdint>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzValueDecoder(data, size);
}
