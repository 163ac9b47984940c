// The wire form of the platform's typed values (engine::Value): one tag byte, then the
// value. Bools take one byte, a quaternion 17, a 2-vector 9; integers are zigzag
// varints. Custom values carry their registered one-byte code and a length-prefixed
// payload.
#pragma once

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
};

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
void WriteArray(WireWriter& w, const ValueArray& values);
void WriteDict(WireWriter& w, const ValueDict& dict);

// Each returns false (and fails the reader with a reason) on anything it cannot read.
bool ReadValue(WireReader& r, Value& out, const ValueLimits& limits = {},
               CustomCheck custom = nullptr);
bool ReadArray(WireReader& r, ValueArray& out, const ValueLimits& limits = {},
               CustomCheck custom = nullptr);
bool ReadDict(WireReader& r, ValueDict& out, const ValueLimits& limits = {},
              CustomCheck custom = nullptr);

// Bytes that WriteValue would produce.
std::size_t WireSize(const Value& v);

}  // namespace hf::net
