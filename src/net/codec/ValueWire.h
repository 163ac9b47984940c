// The wire form of the platform's typed values (engine::Value): one tag byte, then the
// value. Bools take one byte, a quaternion 17, a 2-vector 9; integers are zigzag
// varints. Custom values carry their registered one-byte code and a length-prefixed
// payload.
//
// Streams (the values a view's owner writes ten times a second) are packed tighter:
// runs of bools share a byte, whole-number floats are varints, unit quaternions take 6
// bytes and vectors are fixed-point varints. The vector and quaternion forms round, by
// at most kStreamVectorError and kStreamRotationErrorDegrees; everything else a stream
// carries arrives exactly. Remote calls, properties and objects are always exact.
// A stream write's own values may also stand on a value the receiver holds (an earlier
// one of the write, or the same slot's in the write it completes from) where that is
// shorter; the receiver still ends up with exactly what the value's own packing gives.
#pragma once

#include <span>
#include <vector>

#include "engine/data/Value.h"
#include "net/codec/WireReader.h"
#include "net/codec/WireWriter.h"

namespace hf::net {

using engine::Value;
using engine::ValueArray;
using engine::ValueDict;

enum class WireTag : std::uint8_t {
  Null = 0, False = 1, True = 2, Byte = 3, Int = 4, Long = 5, Float = 6, Double = 7,
  String = 8, ByteArray = 9, Vector2 = 10, Vector3 = 11, Quaternion = 12, Array = 13,
  Dict = 14, Custom = 15,
  // Packed forms (any decoder reads them; only stream writes produce them).
  BoolRun = 16,         // u8: count - 2 in bits 5-7 (2 to 5 bools), the bools from bit 0
  WholeFloat = 17,      // zigzag of a float that is a whole number below 2^24
  UnitQuaternion = 18,  // 6 bytes: the largest component's index, three of 15 bits
  FixedVector3 = 19,    // 3 x zigzag of the component x 1024
  FixedVector2 = 20,    // 2 x zigzag
  // Stream values that name an earlier value of the same write (varint: how many slots
  // back); only a stream write's own values, never inside an array.
  SameAs = 21,          // equal to that value
  NearVector3 = 22,     // a fixed 3-vector: 3 x zigzag difference to that one's, x 1024
  // A delta write's fixed vector or unit quaternion as the low bits of its steps, the
  // rest taken from the value the receiver holds: u8 head, then the bits.
  RecentSteps = 23,
};

// How WriteArray packs: `Exact` keeps every value bit for bit; `Stream` uses the packed
// forms, rounding vectors and unit quaternions.
enum class Packing : std::uint8_t { Exact, Stream };

// Fixed-point vector components are whole multiples of 1/kFixedPointScale below 2^24 of
// them (16,384 units); a component beyond that sends the vector as floats.
inline constexpr float kFixedPointScale = 1024;
inline constexpr float kStreamVectorError = 0.5f / kFixedPointScale;
// A quaternion within 0.001 of unit length is sent as the rotation it stands for.
inline constexpr float kStreamRotationErrorDegrees = 0.01f;

// A stream value sent as a reference to another value the receiver holds: an earlier
// value of the same write (a muzzle position a short way from the body's, a rotation
// equal to another), or the same slot's value in the write the receiver completed last
// (a position that moved a little). The reader puts a null in its place, which the
// receiver fills once it has the write the value stands on.
struct StreamRef {
  enum class Kind : std::uint8_t { Same, Near, Recent };
  Kind kind = Kind::Same;
  std::size_t position = 0;  // where the null stands among the values read
  std::size_t index = 0;     // the slot of the complete write it stands for
  std::uint32_t back = 0;    // Same, Near: the named value is this many slots before
  std::uint8_t bits = 0;     // Recent: how many low bits of each component were sent
  std::uint8_t count = 0;    // Recent: components (2 or 3)
  bool rotation = false;     // Recent: a unit quaternion's three smaller components
  std::int64_t d[3] = {};    // Near: differences; Recent: the low bits
};
// How far back a stream value looks for one to name.
inline constexpr std::uint32_t kStreamRefReach = 16;

// What a decoder accepts from a peer. Counts are further bounded by the bytes left, so a
// claimed length never allocates more than the message itself holds.
struct ValueLimits {
  int maxDepth = 8;
  std::size_t maxString = 32 * 1024;
  std::size_t maxBlob = 256 * 1024;
  std::size_t maxCount = 4096;  // elements of one array or dictionary
};

// Decides whether a received custom value is acceptable (its code is known and its
// payload well-formed); null accepts every code.
using CustomCheck = bool (*)(std::uint8_t code, std::span<const std::uint8_t> payload);

void WriteValue(WireWriter& w, const Value& v);
void WriteArray(WireWriter& w, const ValueArray& values, Packing packing = Packing::Exact);
void WriteDict(WireWriter& w, const ValueDict& dict, Packing packing = Packing::Exact);

// `values` without the count in front: for layouts that carry the count elsewhere.
void WriteValues(WireWriter& w, const ValueArray& values, Packing packing = Packing::Exact);

// Each returns false (and fails the reader with a reason) on anything it cannot read.
bool ReadValue(WireReader& r, Value& out, const ValueLimits& limits = {},
               CustomCheck custom = nullptr);
bool ReadArray(WireReader& r, ValueArray& out, const ValueLimits& limits = {},
               CustomCheck custom = nullptr);
bool ReadDict(WireReader& r, ValueDict& out, const ValueLimits& limits = {},
              CustomCheck custom = nullptr);
// Exactly `count` values (as WriteValues wrote them), within the same limits as an array.
bool ReadValues(WireReader& r, std::uint64_t count, ValueArray& out, const ValueLimits& limits = {},
                CustomCheck custom = nullptr);

// A stream write's values: `full[i]` for each i of `slots` (ascending), packed as
// WriteValues(Packing::Stream) does, except that a value may name one of `full` before it
// (written or not) where that is shorter. Whatever is named, the receiver ends up with
// exactly what the value's own packing would have given it.
// `recent` are the writes before (the oldest first) of which the receiver holds one,
// when this write is a delta; values may then be sent as low bits of their steps.
void WriteStreamValues(WireWriter& w, const ValueArray& full, std::span<const std::size_t> slots,
                       std::span<const ValueArray> recent = {});
// As ReadValues, and references as nulls listed in `refs`.
bool ReadStreamValues(WireReader& r, std::uint64_t count, ValueArray& out, std::vector<StreamRef>& refs,
                      const ValueLimits& limits = {}, CustomCheck custom = nullptr);
// The value of a Recent reference from `held`, the slot's value in the receiver's last
// complete write; false when it cannot stand on that.
bool ResolveRecentRef(const Value& held, const StreamRef& ref, Value& out);
// Fills the Same and Near references of a complete write (in ascending slot order);
// false when one names a slot it cannot stand on.
bool ResolveStreamRefs(ValueArray& values, const std::vector<StreamRef>& refs);

// Bytes that WriteValue would produce.
std::size_t WireSize(const Value& v);

// The rotation a stream carries for `q` (within kStreamRotationErrorDegrees), as the
// receiver decodes it; exposed for tests and tools.
bool PacksAsUnitQuaternion(const engine::Quaternion& q);

}  // namespace hf::net
