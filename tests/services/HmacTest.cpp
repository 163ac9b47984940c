// HMAC-SHA-256 against the published test vectors (short key, key longer than a block),
// and the comparison used for signatures.
#include <gtest/gtest.h>

#include <string>

#include "services/Hmac.h"

namespace hf::services {
namespace {

TEST(HmacTest, MatchesPublishedVectors) {
  struct Case {
    std::string key, message, hex;
  };
  const Case cases[] = {
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
  };
  for (const Case& c : cases) EXPECT_EQ(HmacSha256Hex(c.key, c.message), c.hex) << c.message;
}

TEST(HmacTest, ConstantTimeEqualComparesWholeValues) {
  EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
  EXPECT_TRUE(ConstantTimeEqual("", ""));
  EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEqual("abc", "ab"));
  EXPECT_FALSE(ConstantTimeEqual("xbc", "abc"));
}

}  // namespace
}  // namespace hf::services
