/*
 * Hands out a read stream's values in order; running out marks it bad.
 */
#include "net/view/SerializeStream.h"

namespace hf::net {

const engine::Value& SerializeStream::ReceiveNext() {
  static const engine::Value kNull;
  // Testing `writing_` first matters: a write stream has a null `readValues_`.
  if (writing_ || next_ >= readValues_->size()) {
    bad_ = true;
    return kNull;
  }
  return (*readValues_)[next_++];
}

}  // namespace hf::net
