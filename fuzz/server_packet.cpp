// libFuzzer target: packets from one peer into a real RoomServer.
#include <cstddef>
#include <cstdint>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzServerPacket(data, size);
}
