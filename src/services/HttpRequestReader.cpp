/*
 * Turns connection bytes into one rewritten request with a state machine that can stop at any
 * byte. Feed appends to buffer_ and Run acts on stage_: ParseHead picks the framing, TakeBody or
 * TakeChunks moves bytes into body_, and Finish joins head and body in request_. Returning
 * NeedMore leaves stage_ and bodyLeft_ as they are, so the next Feed resumes there. Complete and
 * Refused hold until Reset(), which also clears request_, so the caller must be done with the
 * request by then.
 */
#include "services/HttpRequestReader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace hf::services {
namespace {

constexpr std::string_view kCrLf = "\r\n";
// A chunk-size line: the hex size, maybe extensions; nothing honest comes near this.
constexpr std::size_t kMaxChunkLine = 1024;

std::string Lower(std::string_view s) {
  std::string out(s);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char above 0x7f can be.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsTokenChar(unsigned char c) {
  return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                                std::string_view::npos;
}

bool IsToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](unsigned char c) { return IsTokenChar(c); });
}

bool ValidRequestLine(std::string_view line) {
  std::size_t a = line.find(' ');
  if (a == std::string_view::npos) return false;
  std::size_t b = line.find(' ', a + 1);
  // Exactly two spaces are allowed, so "GET /a b HTTP/1.1" fails here on its third.
  if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos) return false;
  std::string_view method = line.substr(0, a), target = line.substr(a + 1, b - a - 1),
                   version = line.substr(b + 1);
  if (!IsToken(method) || target.empty()) return false;
  if (std::any_of(target.begin(), target.end(),
                  [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
    return false;
  return version == "HTTP/1.1" || version == "HTTP/1.0";
}

}  // namespace

// Clears buffer_, so no view into it may be used after this call. The code and message are kept as
// pointers and must outlive the refusal; the callers here pass literals.
HttpRequestReader::State HttpRequestReader::Refuse(int status, const char* code,
                                                   const char* message) {
  refusal_ = {status, code, message};
  buffer_.clear();
  request_.clear();
  return state_ = State::Refused;
}

void HttpRequestReader::Reset() {
  state_ = State::NeedMore;
  stage_ = Stage::Head;
  request_.clear();
  body_.clear();
  // buffer_ stays, so headBytesSeen_ must return to 0 for the next search to cover the kept bytes
  // from their start.
  headBytesSeen_ = bodyLeft_ = trailerBytes_ = 0;
  refusal_ = {};
  wants100Continue = false;
}

HttpRequestReader::State HttpRequestReader::Feed(std::string_view bytes) {
  // Bytes given after Complete or Refused are not stored; call Reset() first. An empty Feed after
  // that parses what buffer_ still holds.
  if (state_ != State::NeedMore) return state_;
  buffer_.append(bytes);
  return Run();
}

HttpRequestReader::State HttpRequestReader::Run() {
  while (state_ == State::NeedMore) {
    if (stage_ == Stage::Head) {
      // Look again only where the terminator could start among the new bytes.
      std::size_t from = headBytesSeen_ >= 3 ? headBytesSeen_ - 3 : 0;
      // With 10 bytes seen that end in "\r\n\r", the search starts at 7 and finds the terminator
      // once "\n" arrives.
      std::size_t end = buffer_.find("\r\n\r\n", from);
      if (end == std::string::npos) {
        headBytesSeen_ = buffer_.size();
        if (buffer_.size() > limits_.maxHeadBytes)
          return Refuse(431, "HeadersTooLarge", "the request head is too large");
        return state_;
      }
      // Checked again because a head can arrive with its terminator in one Feed and never pass the
      // check above.
      if (end + 4 > limits_.maxHeadBytes)
        return Refuse(431, "HeadersTooLarge", "the request head is too large");
      // Keeps the last line's CRLF, so ParseHead finds an end for every line. It is a copy, as the
      // next step erases those bytes from buffer_.
      std::string head = buffer_.substr(0, end + 2);
      buffer_.erase(0, end + 4);
      if (ParseHead(head) != State::NeedMore) return state_;
      continue;
    }
    if (stage_ == Stage::Body) return TakeBody();
    return TakeChunks();
  }
  return state_;
}

// Needs a head cut at the first blank line and ending in CRLF. No header line can then be empty,
// which line.front() below relies on. Success returns NeedMore even for a request without a body;
// Run then goes on to the body stage.
HttpRequestReader::State HttpRequestReader::ParseHead(std::string_view head) {
  std::size_t lineEnd = head.find(kCrLf);
  std::string_view requestLine = head.substr(0, lineEnd);
  if (!ValidRequestLine(requestLine))
    return Refuse(400, "InvalidRequest", "the request line is malformed");
  request_.assign(requestLine);
  request_ += kCrLf;

  bool haveLength = false, chunked = false, expectContinue = false;
  std::uint64_t length = 0;
  std::size_t headers = 0;
  std::size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    std::size_t next = head.find(kCrLf, pos);
    std::string_view line = head.substr(pos, next - pos);
    pos = next + 2;
    if (++headers > limits_.maxHeaderCount)
      return Refuse(431, "HeadersTooLarge", "the request has too many headers");
    if (line.front() == ' ' || line.front() == '\t')
      return Refuse(400, "InvalidRequest", "folded header lines are not accepted");
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)))
      return Refuse(400, "InvalidRequest", "a header line is malformed");
    std::string name = Lower(line.substr(0, colon));
    std::string_view value = Trim(line.substr(colon + 1));

    if (name == "content-length") {
      if (haveLength) return Refuse(400, "InvalidRequest", "Content-Length is given twice");
      if (value.empty() || !std::all_of(value.begin(), value.end(),
                                        [](unsigned char c) { return std::isdigit(c); }))
        return Refuse(400, "InvalidRequest", "Content-Length is not a number");
      haveLength = true;
      // More digits than any limit could need: too large without parsing it.
      if (value.size() > 18) return Refuse(413, "RequestTooLarge", "the request body is too large");
      // At most 18 digits get here, so the sum stays below 10^18 and cannot overflow 64 bits.
      for (char c : value) length = length * 10 + static_cast<std::uint64_t>(c - '0');
      if (length > limits_.maxBodyBytes)
        return Refuse(413, "RequestTooLarge", "the request body is too large");
    } else if (name == "transfer-encoding") {
      if (chunked || Lower(value) != "chunked")
        return Refuse(501, "NotImplemented", "only the chunked transfer coding is accepted");
      chunked = true;
    } else if (name == "content-encoding") {
      if (Lower(value) != "identity")
        return Refuse(415, "UnsupportedEncoding", "compressed request bodies are not accepted");
    } else if (name == "expect") {
      if (Lower(value) != "100-continue")
        return Refuse(417, "ExpectationFailed", "only \"Expect: 100-continue\" is understood");
      expectContinue = true;
    } else {
      // Only headers without a branch above are copied. The framing ones are left out because the
      // rewritten request carries its own Content-Length.
      request_.append(line);
      request_ += kCrLf;
    }
  }
  // Both framings at once is how requests are smuggled past proxies.
  if (chunked && haveLength)
    return Refuse(400, "InvalidRequest", "Content-Length and chunked framing together");
  wants100Continue = expectContinue && (chunked || length > 0);
  // The body's size goes in once it is known (Finish).
  request_ += "Content-Length: ";
  if (chunked) {
    stage_ = Stage::ChunkSize;
  } else {
    // Without a Content-Length, length is 0 and TakeBody finishes without needing another byte.
    stage_ = Stage::Body;
    bodyLeft_ = static_cast<std::size_t>(length);
  }
  return state_;
}

HttpRequestReader::State HttpRequestReader::TakeBody() {
  // Takes no more than the body still lacks: with 5 left and "helloGET" buffered, "GET" stays for
  // the next request.
  std::size_t n = std::min(bodyLeft_, buffer_.size());
  body_.append(buffer_, 0, n);
  buffer_.erase(0, n);
  bodyLeft_ -= n;
  if (bodyLeft_ > 0) return state_;
  return Finish();
}

// For "4\r\nWiki\r\n0\r\n\r\n", the size line sets bodyLeft_ to 4, "Wiki" moves to body_, its CRLF
// is dropped, size 0 leads to Trailers, and the empty line calls Finish.
HttpRequestReader::State HttpRequestReader::TakeChunks() {
  while (state_ == State::NeedMore) {
    if (stage_ == Stage::ChunkData) {
      std::size_t n = std::min(bodyLeft_, buffer_.size());
      body_.append(buffer_, 0, n);
      buffer_.erase(0, n);
      bodyLeft_ -= n;
      if (bodyLeft_ > 0) return state_;
      stage_ = Stage::ChunkDataEnd;
      continue;
    }
    if (stage_ == Stage::ChunkDataEnd) {
      // The CRLF may be split between two reads, so wait for both bytes before judging it.
      if (buffer_.size() < 2) return state_;
      if (buffer_.compare(0, 2, kCrLf) != 0)
        return Refuse(400, "InvalidRequest", "a chunk does not end where its size says");
      buffer_.erase(0, 2);
      stage_ = Stage::ChunkSize;
      continue;
    }
    std::size_t end = buffer_.find(kCrLf);
    if (end == std::string::npos) {
      std::size_t cap = stage_ == Stage::ChunkSize ? kMaxChunkLine : limits_.maxHeadBytes;
      if (buffer_.size() > cap) return Refuse(400, "InvalidRequest", "a chunk line is too long");
      return state_;
    }
    // A view into buffer_: the size must be parsed before the line is erased.
    std::string_view line(buffer_.data(), end);
    if (stage_ == Stage::Trailers) {
      // Summed over all trailer lines, so many short ones meet the same limit as one long one.
      // Trailers are dropped, not copied to request_.
      trailerBytes_ += end + 2;
      if (trailerBytes_ > limits_.maxHeadBytes)
        return Refuse(431, "HeadersTooLarge", "the request trailers are too large");
      bool last = end == 0;
      buffer_.erase(0, end + 2);
      if (last) return Finish();
      continue;
    }
    // Extensions are cut off: "1a;x=y" leaves "1a", a chunk of 26 bytes.
    std::string_view size = Trim(line.substr(0, line.find(';')));
    if (size.empty() || !std::all_of(size.begin(), size.end(),
                                     [](unsigned char c) { return std::isxdigit(c); }))
      return Refuse(400, "InvalidRequest", "a chunk size is malformed");
    // Fifteen hex digits are 60 bits, so std::stoull cannot throw for range.
    if (size.size() > 15) return Refuse(413, "RequestTooLarge", "the request body is too large");
    std::uint64_t n = std::stoull(std::string(size), nullptr, 16);
    // body_ never exceeds the limit, so the subtraction cannot wrap. With a limit of 4096 and 4000
    // bytes held, size 60 (96) fits and 61 (97) is refused.
    if (n > limits_.maxBodyBytes - body_.size())
      return Refuse(413, "RequestTooLarge", "the request body is too large");
    buffer_.erase(0, end + 2);
    bodyLeft_ = static_cast<std::size_t>(n);
    stage_ = n == 0 ? Stage::Trailers : Stage::ChunkData;
  }
  return state_;
}

HttpRequestReader::State HttpRequestReader::Finish() {
  // request_ ends in "Content-Length: " since ParseHead, so the number must come first.
  request_ += std::to_string(body_.size());
  request_ += "\r\n\r\n";
  request_ += body_;
  body_.clear();
  return state_ = State::Complete;
}

}  // namespace hf::services
