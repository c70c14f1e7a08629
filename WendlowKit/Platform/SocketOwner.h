#pragma once
// Which local user owns the other end of a TCP connection on this computer: for a listener on a
// loopback address that must answer only its own user. The kernel is asked through sock_diag netlink
// for the socket with the exact four-tuple; where that cannot be asked, /proc/net/tcp and tcp6 are
// read instead. A socket that is not found, or no longer owned by anyone (TIME_WAIT, or an end
// already closed, which the kernel lists with inode 0), has no owner.

#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace wendlow {

/// One end of a TCP connection: an IPv4 or IPv6 address in network byte order, and a port.
struct TcpEnd {
  int family = AF_INET;                     // AF_INET or AF_INET6
  std::array<unsigned char, 16> address{};  // the first 4 bytes for AF_INET
  std::uint16_t port = 0;                   // host byte order

  /// The end a socket address names; nothing for other families.
  static std::optional<TcpEnd> of(const sockaddr_storage& address);
  bool operator==(const TcpEnd&) const = default;
};

namespace SocketOwner {

enum class Source { sockDiag, procNet };

/// The user id owning the TCP socket whose own end is `local` and whose peer is `remote`, through
/// one source only. Nothing when the socket is not there, belongs to no process (TIME_WAIT, inode 0),
/// or the source cannot be read.
std::optional<uid_t> ofSocket(const TcpEnd& local, const TcpEnd& remote, Source source);

/// The owner of the socket at the other end of the connected TCP socket `fd` (a peer on this
/// computer): sock_diag, or /proc/net when netlink cannot be asked. An IPv4 peer is also looked for as
/// an IPv6 socket speaking through a mapped address (::ffff:a.b.c.d).
std::optional<uid_t> ofPeer(int fd);

/// The owner listed for that socket in the text of /proc/net/tcp (or tcp6, for AF_INET6 ends).
/// Lines that do not read as table rows are skipped.
std::optional<uid_t> inProcNetTable(std::string_view table, const TcpEnd& local, const TcpEnd& remote);

}  // namespace SocketOwner
}  // namespace wendlow
