// libFuzzer target: packets from four peers at once into a real RoomServer, with an
// honest observer in the room.
#include <cstddef>
#include <cstdint>

#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return FuzzServerPeers(data, size);
}
