// What the room network's fuzz targets run on one input. The libFuzzer programs call
// these, and so does the corpus regression test of the ordinary build, so a seed or a
// saved crash replays the same way in both.
//
// Inputs:
//   value decoder  [what: u8][bytes]. An operation code: that message's body; else
//                  what % 3 picks one value, an array or a dictionary, read with the
//                  default limits when bit 7 is set and with tiny ones otherwise.
//   server packet  [setup: u8][record]...  (ServerSetup in the low two bits)
//   client packet  [flags: u8][record]...  (ClientFlags)
//   server peers   [setup: u8][record]...  (PeersSetup); record flags bits 4-5 pick
//                  which of the four fuzzed peers sends it, bit 6 reconnects that peer
//                  first (a new connection, no handshake), bit 7 lets 3 s pass after it
//   record         [flags: u8][length: u16 little-endian][packet bytes]; flags bit 0
//                  sends it unsequenced, bits 1-3 let that many 20 ms frames pass
//                  after it. A length past the end of the input takes what is left.
//
// Each entry aborts (so libFuzzer keeps the input) when the code under test breaks one
// of its promises: a value or message that does not survive re-encoding, a server
// answer that a client could not decode, a client claiming a room it does not have.
// With HF_FUZZ_LOG=1 in the environment they print the server's and the client's logs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

int FuzzValueDecoder(const std::uint8_t* data, std::size_t size);
int FuzzServerPacket(const std::uint8_t* data, std::size_t size);
int FuzzClientPacket(const std::uint8_t* data, std::size_t size);
int FuzzServerPeers(const std::uint8_t* data, std::size_t size);

namespace hf::fuzz {

inline constexpr std::uint8_t kDecodeValue = 0xF0, kDecodeArray = 0xF1, kDecodeDict = 0xF2;
inline constexpr std::uint8_t kDecodeTinyValue = 0x30, kDecodeTinyArray = 0x31, kDecodeTinyDict = 0x32;

// Where the server's fuzzed peer stands when its first record arrives.
enum class ServerSetup : std::uint8_t {
  Connected = 0,  // connected, no handshake yet
  InLobby = 1,    // welcomed and in the lobby of game version "1.0"
  Master = 2,     // created room "R" (actor 1, master); a well-behaved guest joined it (actor 2)
  Guest = 3,      // joined room "R" (actor 2) that the guest created (actor 1, master)
};

// Where the four fuzzed peers of the multi-peer target stand: peer 0 created room "R"
// (master), peer 1 joined it, peer 2 is in the lobby, peer 3 only connected. A quiet
// observer is in "R" throughout; it must never be dropped and must always be able to
// follow the room from what it is sent.
enum PeersSetup : std::uint8_t {
  kPeersRoomTtl = 1u << 0,       // "R" keeps inactive slots for 1 s
  kPeersTightLimits = 1u << 1,   // small budgets, queue and deadline, so short inputs reach them
  kPeersSmallRoom = 1u << 2,     // "R" holds 4 players, else 255
};

// The fuzzed client is actor 1 in room "R" with "Other" (actor 2, whose object has views
// 2001 and 2002) and "Gone" (actor 3, inactive), in scene "FuzzArena" (scene views 1, 2).
enum ClientFlags : std::uint8_t {
  kClientIsMaster = 1u << 0,  // else actor 2 is the master
  kClientSyncsScene = 1u << 1,
  kClientPhysics = 1u << 2,  // the App steps a physics world (colliders in the scene and template)
};

// The custom value type the decoders know during a run: a 4-byte payload, nothing else.
inline constexpr std::uint8_t kMarkerCode = 0xF5;

// Flag bits of a multi-peer record.
inline constexpr std::uint8_t FromPeer(int peer) { return static_cast<std::uint8_t>((peer & 3) << 4); }
inline constexpr std::uint8_t kReconnectFirst = 0x40, kLongPauseAfter = 0x80;

inline constexpr std::int32_t kClientActor = 1, kOtherActor = 2, kGoneActor = 3;

// Builds inputs in the record layout above (the corpus generator and tests use it).
class InputBuilder {
 public:
  explicit InputBuilder(std::uint8_t first) { bytes_.push_back(first); }
  // `high` goes into flag bits 4-7 (the multi-peer target's peer and timing bits).
  InputBuilder& Add(std::span<const std::uint8_t> packet, bool unsequenced = false,
                    int framesAfter = 0, std::uint8_t high = 0) {
    bytes_.push_back(static_cast<std::uint8_t>((unsequenced ? 1 : 0) | ((framesAfter & 7) << 1) | (high & 0xf0)));
    bytes_.push_back(static_cast<std::uint8_t>(packet.size() & 0xff));
    bytes_.push_back(static_cast<std::uint8_t>((packet.size() >> 8) & 0xff));
    bytes_.insert(bytes_.end(), packet.begin(), packet.end());
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace hf::fuzz
