// libFuzzer target: packets from a fake server into a real RoomClient in a room.
#include <cstddef>
#include <cstdint>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzClientPacket(data, size);
}
