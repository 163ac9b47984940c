// What a view's stream may leave out because every receiver can rebuild it from the rest
// of the same write. The owner's observed components write their values as always; the
// shape turns them into the values that travel, and on each receiver turns what arrived
// back into what the components read, before they read it.
#pragma once

#include "engine/data/Value.h"

namespace hf::net {

class StreamShape {
 public:
  virtual ~StreamShape() = default;
  // The owner: the components' values of one write, in place, into what travels.
  virtual void ToWire(engine::ValueArray& values) const = 0;
  // A receiver: a complete write as it travelled, in place, into what the components
  // read; false when it cannot be one (too few values, one of the wrong kind or out of
  // range), and the write is then not read.
  virtual bool FromWire(engine::ValueArray& values) const = 0;
};

}  // namespace hf::net
