// Reads one HTTP/1.1 request from the bytes of a connection as they arrive, checking
// the limits on every step: head size and header count, a Content-Length that is a
// plain number within the body limit, chunked bodies counted as they are unpacked,
// compressed bodies refused. A complete request comes out as a plain one (its body
// unchunked, with a Content-Length of its real size) for the HTTP library to serve;
// bytes after it stay for the next request of a kept-alive connection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "services/HttpLimits.h"

namespace hf::services {

struct HttpRefusal {
  int status = 0;  // 0: nothing refused
  const char* code = "";
  const char* message = "";
};

class HttpRequestReader {
 public:
  enum class State { NeedMore, Complete, Refused };

  explicit HttpRequestReader(const HttpLimits& limits) : limits_(limits) {}

  // Takes the next bytes of the connection; what it returns holds until Reset().
  State Feed(std::string_view bytes);
  State state() const { return state_; }
  // True once any byte of the current request has come in.
  bool started() const { return !buffer_.empty() || stage_ != Stage::Head; }

  // Complete: the request to serve.
  const std::string& request() const { return request_; }
  // Refused: the status and reason to answer with before closing.
  const HttpRefusal& refusal() const { return refusal_; }
  // Set while NeedMore once the head asks for "Expect: 100-continue" and its body is
  // acceptable; the caller answers it once and clears it.
  bool wants100Continue = false;

  // Starts the next request, keeping bytes already read past the last one.
  void Reset();

 private:
  enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkDataEnd, Trailers };

  State Refuse(int status, const char* code, const char* message);
  State Run();
  State ParseHead(std::string_view head);
  State TakeBody();
  State TakeChunks();
  State Finish();

  HttpLimits limits_;
  State state_ = State::NeedMore;
  Stage stage_ = Stage::Head;
  std::string buffer_;   // read but not yet consumed
  std::string request_;  // head as rewritten, then (once complete) the body
  std::string body_;     // unchunked as it comes in
  std::size_t headBytesSeen_ = 0;
  std::size_t bodyLeft_ = 0;  // of the Content-Length, or of the current chunk
  std::size_t trailerBytes_ = 0;
  HttpRefusal refusal_;
};

}  // namespace hf::services
