// What the backend's HTTP front lets one connection and one address do: how long a
// request may take to arrive, how large its head and body may be, and how many
// connections and queued requests there may be. Every limit is checked on the bytes as
// they come in, so no request is held in memory above these sizes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hf::services {

struct HttpLimits {
  // The request line and headers together, and how many header lines.
  std::size_t maxHeadBytes = 8 * 1024;
  std::size_t maxHeaderCount = 32;
  // The body as the handler sees it: after chunked framing is removed.
  std::size_t maxBodyBytes = 4096;
  // An idle kept-alive connection is closed after this; a request must arrive whole
  // (head and body) within requestTimeoutMs of its first byte.
  std::int64_t idleTimeoutMs = 2000;
  std::int64_t requestTimeoutMs = 5000;
  std::int64_t writeTimeoutMs = 5000;
  // Open connections in all and from one address. Phones behind one carrier's address
  // share the per-address figure (the room network allows as many peers an address).
  std::size_t maxConnections = 8192;
  std::size_t maxConnectionsPerAddress = 256;
  // Requests served on one connection before it is closed.
  std::size_t maxRequestsPerConnection = 100;
  // Threads that run handlers, and complete requests that may wait for one; past that a
  // request is answered 503 at once.
  std::size_t workers = 0;  // 0: one per hardware thread, at least 4
  std::size_t maxQueuedRequests = 1024;
};

}  // namespace hf::services
