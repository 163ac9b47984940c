// The values one network view streams from its owner to the others. The owner's
// observed components write in order; on the other clients the same components read
// back exactly what they wrote, in the same order.
#pragma once

#include <cstddef>

#include "engine/data/Value.h"
#include "engine/data/ValueCodec.h"

namespace hf::net {

class SerializeStream {
 public:
  // A stream to write into `values`.
  explicit SerializeStream(engine::ValueArray& values) : values_(&values), writing_(true) {}
  // A stream to read `values` from.
  explicit SerializeStream(const engine::ValueArray& values, std::nullptr_t)
      : readValues_(&values), writing_(false) {}

  bool IsWriting() const { return writing_; }
  bool IsReading() const { return !writing_; }

  void SendNext(engine::Value v) {
    if (writing_) values_->push_back(std::move(v));
  }
  // The next value, or null when the stream is used up (which marks it as short).
  const engine::Value& ReceiveNext();

  // Writes `v` when writing; reads into `v` when reading, leaving it unchanged (and
  // marking the stream bad) when the next value is missing or of another type.
  template <class T>
  bool Serialize(T& v) {
    if (writing_) {
      values_->push_back(engine::ValueCodec<T>::To(v));
      return true;
    }
    return Receive(v);
  }
  template <class T>
  bool Receive(T& out) {
    T parsed{};
    if (!engine::ValueCodec<T>::From(ReceiveNext(), parsed)) {
      bad_ = true;
      return false;
    }
    out = std::move(parsed);
    return true;
  }

  // A read went past the end or found a value of the wrong type.
  bool bad() const { return bad_; }
  std::size_t position() const { return next_; }

 private:
  engine::ValueArray* values_ = nullptr;
  const engine::ValueArray* readValues_ = nullptr;
  bool writing_;
  std::size_t next_ = 0;
  bool bad_ = false;
};

}  // namespace hf::net
