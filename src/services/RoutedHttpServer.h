// cpp-httplib's server with its routes and handlers, fed one whole request at a time by
// HttpFront instead of reading its own connections: the request comes from memory, the
// reply goes to the connection's socket within a write deadline.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <string>

namespace hf::services {

class RoutedHttpServer : public httplib::Server {
 public:
  // Serves `request` and writes the reply to `fd`; returns whether the connection may
  // carry another request.
  bool Serve(int fd, const std::string& request, const std::string& peerAddress,
             bool closeAfter, std::int64_t writeTimeoutMs);
};

}  // namespace hf::services
