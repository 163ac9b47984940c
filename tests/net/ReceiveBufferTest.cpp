// A listening ENet transport's socket under a burst it cannot poll in time: with the
// server's receive buffer the kernel keeps every datagram; with ENet's own 256 KiB it
// drops some, and the transport counts them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/transport/EnetTransport.h"

namespace hf::net {
namespace {

// 1,500 datagrams of 1,000 bytes: about 3 MiB as the kernel counts it, well over what
// 256 KiB holds and well under the server's default.
void Burst(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  std::vector<char> datagram(1000, 'x');
  for (int i = 0; i < 1500; ++i) {
    ASSERT_EQ(::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to),
              static_cast<ssize_t>(datagram.size()));
  }
  ::close(fd);
}

TEST(ReceiveBuffer, TheServerDefaultHoldsABurstThatENetsOwnBufferDrops) {
  struct Case {
    const char* name;
    std::size_t asked;
    bool drops;
  };
  for (const Case& c : {Case{"the server's default", kDefaultServerReceiveBuffer, false},
                        Case{"ENet's own 256 KiB", 256u * 1024, true}}) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::uint16_t port = 0;
    auto server = ListenEnet("127.0.0.1", 0, 8, error, &port, c.asked);
    ASSERT_TRUE(server) << error;
    const TransportStats before = server->stats();
    EXPECT_GT(before.receiveBufferBytes, 0u);
    EXPECT_LE(before.receiveBufferBytes, c.asked);
    EXPECT_EQ(before.kernelDrops, 0u);
    Burst(port);
    const std::uint64_t drops = server->stats().kernelDrops;
    if (c.drops) {
      EXPECT_GT(drops, 0u);
    } else {
      EXPECT_EQ(drops, 0u) << "granted " << before.receiveBufferBytes << " bytes";
    }
  }
}

}  // namespace
}  // namespace hf::net
