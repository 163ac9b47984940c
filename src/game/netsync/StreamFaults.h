// Reports a bad stream or remote call from another client once per sender and kind: a
// broken or hostile peer sends the same fault in every packet, and one line says as much
// as a thousand. The record is per App and lasts as long as it does; a sender that leaves
// and joins again comes back under a new actor number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hf::engine {
class App;
}

namespace hf {

class StreamFaults {
 public:
  // Writes a warning "<what> from actor <sender>: <detail>" the first time `sender` sends
  // a fault of `kind` in `app`; true when the line was written.
  static bool Report(engine::App& app, std::int32_t sender, std::string_view kind,
                     std::string_view detail);
  // Whether `sender` has been reported for `kind` already.
  static bool Reported(engine::App& app, std::int32_t sender, std::string_view kind);
};

}  // namespace hf
