#include "net/transport/UdpReceiveBuffer.h"

#include <linux/sock_diag.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>

namespace hf::net {

std::size_t SetReceiveBuffer(int fd, std::size_t bytes) {
  int asked = static_cast<int>(std::min<std::size_t>(bytes, INT_MAX / 2));
  // SO_RCVBUF is capped at net.core.rmem_max; SO_RCVBUFFORCE is not, but needs
  // CAP_NET_ADMIN. Try the uncapped one first and fall back.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &asked, sizeof asked) != 0)
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked);
  int granted = 0;
  socklen_t len = sizeof granted;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &len) != 0 || granted < 0) return 0;
  return static_cast<std::size_t>(granted) / 2;
}

std::uint64_t KernelDrops(int fd) {
  std::uint32_t info[SK_MEMINFO_VARS] = {};
  socklen_t len = sizeof info;
  if (::getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &len) != 0 ||
      len < (SK_MEMINFO_DROPS + 1) * sizeof(std::uint32_t))
    return 0;
  return info[SK_MEMINFO_DROPS];
}

}  // namespace hf::net
