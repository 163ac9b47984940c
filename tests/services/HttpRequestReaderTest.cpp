// The backend's request reader on its own: what it refuses and with which status, how
// it rewrites chunked bodies, and that it gives the same answer however the bytes are
// split up on the way.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/HttpRequestReader.h"

namespace hf::testing {
namespace {

using services::HttpLimits;
using services::HttpRequestReader;
using State = HttpRequestReader::State;

// The limits are low so that short literals can cross them, and the table below relies on these
// exact numbers. With 64 body bytes, a Content-Length of 65 is refused. With eight headers, Host
// plus A to H makes nine. Changing a value here means working through those rows again.
HttpLimits SmallLimits() {
  HttpLimits l;
  l.maxHeadBytes = 512;
  l.maxHeaderCount = 8;
  l.maxBodyBytes = 64;
  return l;
}

// The state is the one after the last byte has been fed. The status is compared for a refused row
// and the request for a complete one, so the rows that expect more input leave both at 0 and "".
struct Case {
  const char* name;
  std::string bytes;
  State state;
  int status;            // when refused
  std::string request;   // when complete
};

// Extra headers must bring their own CRLF, because the one added after them is the blank line that
// ends the head. Without a body argument the head is still whole, so a refusal then rests on the
// head alone.
std::string Post(const std::string& extraHeaders, const std::string& body = "") {
  return "POST /v1/login/device HTTP/1.1\r\nHost: x\r\n" + extraHeaders + "\r\n" + body;
}

std::vector<Case> Cases() {
  // Stops right after the header name, so a row adds the length, the blank line and the body. The
  // chunks "hel" and "lo" become length 5 and "hello", with the chunk extension, the
  // Transfer-Encoding header and the X-T trailer gone.
  const std::string plain = "POST /v1/login/device HTTP/1.1\r\nHost: x\r\nContent-Length: ";
  // Oversized rows announce a size without sending the data, so the refusal must come from the
  // number. In the chunked one, hex 20 is 32 bytes and passes; hex 21 adds 33, and 65 exceeds 64
  // before any byte of the second chunk arrives.
  return {
      {"a plain body", Post("Content-Length: 5\r\n", "hello"), State::Complete, 0,
       plain + "5\r\n\r\nhello"},
      {"no body", "GET /v1/title-data HTTP/1.1\r\nHost: x\r\n\r\n", State::Complete, 0,
       "GET /v1/title-data HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"},
      {"chunked, unpacked with its real length",
       Post("Transfer-Encoding: chunked\r\n", "3;ext=1\r\nhel\r\n2\r\nlo\r\n0\r\nX-T: 1\r\n\r\n"),
       State::Complete, 0, plain + "5\r\n\r\nhello"},
      {"a head still coming", "POST / HTTP/1.1\r\nHost: x\r\n", State::NeedMore, 0, ""},
      {"a body still coming", Post("Content-Length: 10\r\n", "hello"), State::NeedMore, 0, ""},

      {"Content-Length negative", Post("Content-Length: -5\r\n"), State::Refused, 400, ""},
      {"Content-Length malformed", Post("Content-Length: 12abc\r\n"), State::Refused, 400, ""},
      {"Content-Length empty", Post("Content-Length:\r\n"), State::Refused, 400, ""},
      {"Content-Length twice", Post("Content-Length: 1\r\nContent-Length: 1\r\n"),
       State::Refused, 400, ""},
      {"Content-Length over the limit", Post("Content-Length: 65\r\n"), State::Refused, 413, ""},
      {"Content-Length of a terabyte", Post("Content-Length: 1000000000000\r\n"),
       State::Refused, 413, ""},
      {"Content-Length beyond 64 bits", Post("Content-Length: 99999999999999999999999\r\n"),
       State::Refused, 413, ""},
      {"both framings", Post("Content-Length: 3\r\nTransfer-Encoding: chunked\r\n"),
       State::Refused, 400, ""},

      {"a chunked body over the limit as it unpacks",
       Post("Transfer-Encoding: chunked\r\n", "20\r\n" + std::string(32, 'a') + "\r\n21\r\n"),
       State::Refused, 413, ""},
      {"a chunk size of a terabyte", Post("Transfer-Encoding: chunked\r\n", "e8d4a51000\r\n"),
       State::Refused, 413, ""},
      {"a chunk size that is not hex", Post("Transfer-Encoding: chunked\r\n", "zz\r\n"),
       State::Refused, 400, ""},
      {"a chunk longer than its size", Post("Transfer-Encoding: chunked\r\n", "1\r\nab\r\n"),
       State::Refused, 400, ""},
      {"an endless chunk-size line",
       Post("Transfer-Encoding: chunked\r\n", "1;" + std::string(2000, 'x')), State::Refused,
       400, ""},
      {"another transfer coding", Post("Transfer-Encoding: gzip, chunked\r\n"), State::Refused,
       501, ""},
      {"a gzip body", Post("Content-Encoding: gzip\r\nContent-Length: 3\r\n", "abc"),
       State::Refused, 415, ""},
      {"identity encoding is no encoding", Post("Content-Encoding: identity\r\n"),
       State::Complete, 0, plain + "0\r\n\r\n"},

      {"too many headers", Post(std::string("A: 1\r\nB: 1\r\nC: 1\r\nD: 1\r\nE: 1\r\n") +
                                "F: 1\r\nG: 1\r\nH: 1\r\n"),
       State::Refused, 431, ""},
      {"a head over the size limit, never ended",
       "POST / HTTP/1.1\r\nX: " + std::string(600, 'a'), State::Refused, 431, ""},
      {"a folded header line", Post("X: 1\r\n  more\r\n"), State::Refused, 400, ""},
      {"a header line without a colon", Post("NoColon\r\n"), State::Refused, 400, ""},
      {"a malformed request line", "POST /a b HTTP/1.1\r\n\r\n", State::Refused, 400, ""},
      {"an unknown version", "GET / HTTP/2.0\r\n\r\n", State::Refused, 400, ""},
      {"an unknown expectation", Post("Expect: magic\r\n"), State::Refused, 417, ""},
  };
}

TEST(HttpRequestReader, AnswersEachRequestTheSameWholeOrByteByByte) {
  for (const Case& c : Cases()) {
    for (bool byteByByte : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (byteByByte ? ", byte by byte" : ", whole"));
      HttpRequestReader reader(SmallLimits());
      State s = State::NeedMore;
      if (byteByByte) {
        // Feeding goes on after a refusal, so a refused reader has to stay refused whatever
        // follows. The view points at a loop variable, so the reader must copy the byte before
        // Feed returns.
        for (char ch : c.bytes) s = reader.Feed(std::string_view(&ch, 1));
      } else {
        s = reader.Feed(c.bytes);
      }
      // A wrong state ends the whole test here, since the refusal and the request below are
      // compared according to that state.
      ASSERT_EQ(s, c.state);
      if (s == State::Refused) {
        EXPECT_EQ(reader.refusal().status, c.status);
      }
      if (s == State::Complete) {
        EXPECT_EQ(reader.request(), c.request);
      }
    }
  }
}

TEST(HttpRequestReader, KeepsAPipelinedRequestForAfterTheFirst) {
  HttpRequestReader reader(SmallLimits());
  std::string two = "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\n\r\n";
  // Both requests arrive in one call, yet the reader stops at the end of the first and holds the
  // rest back.
  ASSERT_EQ(reader.Feed(two), State::Complete);
  EXPECT_EQ(reader.request(), "GET /a HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(reader.Feed("more"), State::Complete) << "nothing is read until Reset";
  reader.Reset();
  // No new bytes are given: the second request must come from what the reader already held, so
  // Reset may clear the finished request but not the input behind it.
  ASSERT_EQ(reader.Feed({}), State::Complete);
  EXPECT_EQ(reader.request(), "GET /b HTTP/1.1\r\nContent-Length: 0\r\n\r\n");
}

TEST(HttpRequestReader, AsksForContinueOnlyForABodyItWillTake) {
  HttpRequestReader taken(SmallLimits());
  // Four bytes fit the limit of 64, so the reader waits for the body and raises the flag.
  EXPECT_EQ(taken.Feed(Post("Expect: 100-continue\r\nContent-Length: 4\r\n")), State::NeedMore);
  EXPECT_TRUE(taken.wants100Continue);
  EXPECT_EQ(taken.Feed("body"), State::Complete);

  HttpRequestReader tooLarge(SmallLimits());
  // 400 bytes exceed the limit, so the head alone is refused. The flag must stay down, or the
  // client would be invited to send a body that has already been turned away.
  EXPECT_EQ(tooLarge.Feed(Post("Expect: 100-continue\r\nContent-Length: 400\r\n")),
            State::Refused);
  EXPECT_FALSE(tooLarge.wants100Continue);
}

}  // namespace
}  // namespace hf::testing
